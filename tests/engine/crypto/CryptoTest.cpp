#include "engine/crypto/Aes.h"
#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine::crypto;

namespace {

Bytes Hex(std::string_view hex) {
    std::optional<Bytes> bytes = HexDecode(hex);
    EXPECT_TRUE(bytes) << hex;
    return bytes.value_or(Bytes{});
}

Bytes Concat(const Bytes& a, const Bytes& b, const Bytes& c = {}) {
    Bytes out(a);
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

} // namespace

// ---- Base64 and hex ----

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded);
        std::optional<Bytes> decoded = Base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(AsText(*decoded), plain);
    }
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(Base64, RejectsBadCharactersAndBadPadding) {
    const char* bad[] = {
        "Zg",           // length not a multiple of 4
        "Zg=",          // padding cut short
        "Z===",         // too much padding
        "====",         // padding only
        "Zg==Zg==",     // padding in the middle
        "Zm=v",         // '=' inside a group
        "Zh==",         // unused bits not zero
        "Zm9=",         // unused bits not zero
        "Zm9-",         // URL-safe alphabet
        "Zm9_",         // URL-safe alphabet
        "Zm9v\n",       // white space is not skipped
        " Zm9v",        // nor leading
        "Zm 9v",        // nor inner
        "Zm9v\xC3\xA9", // non-ASCII
    };
    for (const char* text : bad)
        EXPECT_FALSE(Base64Decode(text)) << '"' << text << '"';
    EXPECT_FALSE(Base64Decode(std::string_view("Zm\0v", 4)));
}

TEST(Hex, DecodesBothCasesStrictly) {
    EXPECT_EQ(HexDecode("00ff10Ab"), (Bytes{0x00, 0xff, 0x10, 0xab}));
    EXPECT_EQ(HexDecode(""), Bytes{});
    EXPECT_EQ(HexEncode(Bytes{0x00, 0xff, 0x10, 0xab}), "00ff10ab");
    for (const char* text : {"abc", "zz", "0x12", " 12", "12 ", "1 2 ", "g0"}) {
        EXPECT_FALSE(HexDecode(text)) << '"' << text << '"';
    }
}

// ---- keys and random bytes ----

TEST(SecretKey, IsBuiltOnlyFromTheExactLength) {
    EXPECT_TRUE(Aes256Key::FromHex(std::string(64, 'a')));
    EXPECT_FALSE(Aes256Key::FromHex(std::string(63, 'a')));
    EXPECT_FALSE(Aes256Key::FromHex(std::string(66, 'a')));
    EXPECT_FALSE(Aes256Key::FromHex(std::string(62, 'a') + "zz"));
    EXPECT_TRUE(Aes128Key::FromText("0123456789abcdef"));
    EXPECT_FALSE(Aes128Key::FromText("0123456789abcde"));
    // Sixteen characters but seventeen bytes of UTF-8.
    EXPECT_FALSE(Aes128Key::FromText("0123456789abcde\xC3\xA9"));
    std::optional<Aes128Key> key = Aes128Key::FromBytes(Hex("000102030405060708090a0b0c0d0e0f"));
    ASSERT_TRUE(key);
    EXPECT_EQ(Bytes(key->View().begin(), key->View().end()), Hex("000102030405060708090a0b0c0d0e0f"));
}

TEST(RandomBytes, GivesTheLengthAskedAndFreshBytes) {
    EXPECT_TRUE(RandomBytes(0).empty());
    Bytes a = RandomBytes(32);
    Bytes b = RandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b); // equal only with probability 2^-256
}

// ---- AES-128-ECB ----

TEST(Aes128Ecb, MatchesThePublishedVectors) {
    // FIPS-197 appendix C.1.
    Aes128Ecb fips(*Aes128Key::FromBytes(Hex("000102030405060708090a0b0c0d0e0f")));
    Bytes c1 = fips.Encrypt(Hex("00112233445566778899aabbccddeeff"));
    ASSERT_EQ(c1.size(), 32u); // a whole block of padding follows
    EXPECT_EQ(Bytes(c1.begin(), c1.begin() + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));

    // SP 800-38A F.1.1 (ECB-AES128), four blocks.
    Aes128Ecb sp(*Aes128Key::FromBytes(Hex("2b7e151628aed2a6abf7158809cf4f3c")));
    Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172a"
                      "ae2d8a571e03ac9c9eb76fac45af8e51"
                      "30c81c46a35ce411e5fbc1191a0a52ef"
                      "f69f2445df4f9b17ad2b417be66c3710");
    Bytes expected = Hex("3ad77bb40d7a3660a89ecaf32466ef97"
                         "f5d3d58503b9699de785895a96fdbaaf"
                         "43b1cd7f598ece23881b00e3ed030688"
                         "7b0c785e27e8ad3f8223207104725dd4");
    Bytes cipher = sp.Encrypt(plain);
    ASSERT_EQ(cipher.size(), 80u);
    EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 64), expected);
    EXPECT_EQ(sp.Decrypt(cipher), plain);
    // The published blocks carry no padding: their last byte (0x10) would pad 16 bytes, which they
    // do not hold, so they are rejected rather than cut.
    EXPECT_FALSE(sp.Decrypt(expected));
}

TEST(Aes128Ecb, PadsWithPkcs7AndChecksEveryPaddingByte) {
    Aes128Ecb ecb(*Aes128Key::FromText("0123456789abcdef"));
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u}) {
        std::string text(n, 'x');
        Bytes cipher = ecb.Encrypt(text);
        EXPECT_EQ(cipher.size(), 16 * (n / 16 + 1)) << n;
        std::optional<Bytes> back = ecb.Decrypt(cipher);
        ASSERT_TRUE(back) << n;
        EXPECT_EQ(AsText(*back), text);
    }
    // The first block of a 32-byte cipher text decrypts to the 16 plain bytes; read alone, their last
    // bytes are its padding.
    Bytes good = ecb.Encrypt(std::string_view("ABCDEFGHIJKLMNO\x01", 16));
    EXPECT_EQ(AsText(*ecb.Decrypt(std::span(good).first(16))), "ABCDEFGHIJKLMNO");
    Bytes bad = ecb.Encrypt(std::string_view("ABCDEFGHIJKLMN\x01\x02", 16));
    EXPECT_FALSE(ecb.Decrypt(std::span(bad).first(16)));
    Bytes zero = ecb.Encrypt(std::string_view("ABCDEFGHIJKLMNO\x00", 16));
    EXPECT_FALSE(ecb.Decrypt(std::span(zero).first(16)));
    // Not whole blocks, or nothing.
    EXPECT_FALSE(ecb.Decrypt(std::span(good).first(15)));
    EXPECT_FALSE(ecb.Decrypt(std::span(good).first(17)));
    EXPECT_FALSE(ecb.Decrypt(Bytes{}));
}

// ---- AES-256-GCM ----

struct GcmVector {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plain;
    const char* cipher;
    const char* tag;
};

// The published 256-bit, 96-bit-IV GCM test cases without associated data (also in NIST's
// gcmEncryptExtIV256 set).
const GcmVector gcmVectors[] = {
    {"case13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
     "bcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

TEST(AesGcm, OpensThePublishedVectors) {
    // GCM is deterministic for a given nonce, so opening the published nonce || cipher || tag proves the
    // cipher; the seal round trip below then proves Seal produces the same construction.
    for (const GcmVector& v : gcmVectors) {
        AesGcm gcm(*Aes256Key::FromHex(v.key));
        std::optional<Bytes> plain = gcm.Open(Concat(Hex(v.nonce), Hex(v.cipher), Hex(v.tag)));
        ASSERT_TRUE(plain) << v.name;
        EXPECT_EQ(*plain, Hex(v.plain)) << v.name;
    }
}

TEST(AesGcm, FailsOnAnyChangedBitOfNonceCipherTextOrTag) {
    const GcmVector& v = gcmVectors[2];
    AesGcm gcm(*Aes256Key::FromHex(v.key));
    const Bytes sealed = Concat(Hex(v.nonce), Hex(v.cipher), Hex(v.tag));
    for (std::size_t byte = 0; byte < sealed.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes changed = sealed;
            changed[byte] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_FALSE(gcm.Open(changed)) << "byte " << byte << " bit " << bit;
        }
    }
}

TEST(AesGcm, SealsUnderAFreshNonceAndOpensBack) {
    AesGcm gcm(*Aes256Key::FromBytes(RandomBytes(32)));
    const std::string text = "{\"name\":\"玩家\",\"nick\":\"플레이어\"}";
    Bytes a = gcm.Seal(text);
    Bytes b = gcm.Seal(text);
    EXPECT_EQ(a.size(), AesGcm::Overhead + text.size());
    EXPECT_NE(a, b);
    EXPECT_NE(Bytes(a.begin(), a.begin() + 12), Bytes(b.begin(), b.begin() + 12));
    EXPECT_EQ(AsText(*gcm.Open(a)), text);
    EXPECT_EQ(AsText(*gcm.Open(b)), text);

    // The empty text seals to nonce and tag alone: 28 bytes, 40 Base64 characters.
    Bytes empty = gcm.Seal(std::string_view{});
    EXPECT_EQ(Base64Encode(empty).size(), 40u);
    ASSERT_TRUE(gcm.Open(empty));
    EXPECT_TRUE(gcm.Open(empty)->empty());
}

TEST(AesGcm, RejectsShortInputAndAnotherKey) {
    AesGcm gcm(*Aes256Key::FromBytes(RandomBytes(32)));
    AesGcm other(*Aes256Key::FromBytes(RandomBytes(32)));
    Bytes sealed = gcm.Seal(std::string_view("payload"));
    EXPECT_FALSE(other.Open(sealed));
    EXPECT_FALSE(gcm.Open(std::span(sealed).first(AesGcm::Overhead - 1)));
    EXPECT_FALSE(gcm.Open(std::span(sealed).first(sealed.size() - 1)));
    EXPECT_FALSE(gcm.Open(Bytes{}));
}
