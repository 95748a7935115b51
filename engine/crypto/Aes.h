// AES ciphers. AesGcm is the authenticated cipher for anything new; Aes128Ecb exists only because the
// table resource format is fixed to it (deterministic, no integrity: never use it for fresh designs).
#pragma once

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Key.h"

#include <optional>
#include <span>
#include <string_view>

namespace engine::crypto {

// AES-256-GCM with a 12-byte nonce, a 16-byte tag and no associated data. The sealed form is
// nonce || ciphertext || tag, so a message carries everything needed to open it.
class AesGcm {
public:
    static constexpr std::size_t NonceSize = 12;
    static constexpr std::size_t TagSize = 16;
    static constexpr std::size_t Overhead = NonceSize + TagSize;

    explicit AesGcm(const Aes256Key& key) : key(key) {}

    // Enciphers under a fresh random nonce, so two seals of one text differ.
    // Throws CryptoError only when the library fails.
    Bytes Seal(std::span<const uint8_t> plaintext) const;
    Bytes Seal(std::string_view plaintext) const { return Seal(AsBytes(plaintext)); }

    // The plaintext, or std::nullopt when `sealed` is shorter than Overhead or fails authentication
    // (wrong key, any changed bit). Nothing of a rejected message is returned.
    std::optional<Bytes> Open(std::span<const uint8_t> sealed) const;

private:
    Aes256Key key;
};

// AES-128 in ECB mode with PKCS#7 padding: n bytes encipher to 16 * (n / 16 + 1) bytes.
class Aes128Ecb {
public:
    static constexpr std::size_t BlockSize = 16;

    explicit Aes128Ecb(const Aes128Key& key) : key(key) {}

    // Throws CryptoError only when the library fails.
    Bytes Encrypt(std::span<const uint8_t> plaintext) const;
    Bytes Encrypt(std::string_view plaintext) const { return Encrypt(AsBytes(plaintext)); }

    // The plaintext, or std::nullopt when the input is empty, not a whole number of blocks, or its
    // padding is not valid PKCS#7 (usually a wrong key).
    std::optional<Bytes> Decrypt(std::span<const uint8_t> ciphertext) const;

private:
    Aes128Key key;
};

} // namespace engine::crypto
