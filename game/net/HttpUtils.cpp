/*
 * Seals request text and encodes it as Base64, with Decrypt as the reverse. The key exists twice,
 * as hexadecimal text and as bytes decoded on first use, so it must be changed through SetKey:
 * assigning the text alone leaves bytes already decoded in force. Encrypt and Decrypt each build a
 * cipher from those bytes per call and turn any standard exception into a logged error and an
 * empty text.
 */
#include "game/net/HttpUtils.h"

#include "engine/core/Log.h"
#include "engine/crypto/Aes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"
#include "trayfall/BuildSettings.h"

#include <cctype>
#include <stdexcept>

std::string HttpUtils::key = buildsettings::PayloadKeyHex;
std::optional<engine::crypto::Bytes> HttpUtils::keyBytes;

namespace {

// The cipher over KeyBytes; throws std::invalid_argument when the key is not 32 bytes.
engine::crypto::AesGcm Cipher() {
    // The key length is checked here and not during decoding: 62 hexadecimal digits decode without
    // complaint to 31 bytes.
    std::optional<engine::crypto::Aes256Key> k = engine::crypto::Aes256Key::FromBytes(HttpUtils::KeyBytes());
    if (!k)
        throw std::invalid_argument("the payload key is not " + std::to_string(HttpUtils::KeyBitSize) + " bits");
    return engine::crypto::AesGcm(*k);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

const engine::crypto::Bytes& HttpUtils::KeyBytes() {
    // The bytes are stored only when decoding succeeds, so a malformed key throws again on each
    // call.
    if (!keyBytes) keyBytes = HexStrTobyte(key);
    return *keyBytes;
}

void HttpUtils::SetKey(std::string hexKey) {
    // The old key bytes are overwritten before their memory is released; the next KeyBytes call
    // decodes the new text.
    if (keyBytes) engine::crypto::SecureWipe(keyBytes->data(), keyBytes->size());
    keyBytes.reset();
    key = std::move(hexKey);
}

engine::crypto::Bytes HttpUtils::HexStrTobyte(std::string_view hexString) {
    std::string text;
    for (char c : hexString)
        if (c != ' ') text += c;
    // An odd length leaves the last digit alone in its pair: "ABC" becomes "AB" and "C ", read as
    // 171 and 12.
    if (text.size() % 2 != 0) text += ' ';
    engine::crypto::Bytes bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string_view pair(text.data() + 2 * i, 2);
        while (!pair.empty() && std::isspace(static_cast<unsigned char>(pair.front()))) pair.remove_prefix(1);
        while (!pair.empty() && std::isspace(static_cast<unsigned char>(pair.back()))) pair.remove_suffix(1);
        int value = 0;
        // Only spaces were removed above, so a pair may still be tabs or line breaks; trimmed to
        // nothing, it is refused.
        bool ok = !pair.empty();
        for (char c : pair) {
            int d = HexDigit(c);
            if (d < 0) ok = false;
            // Earlier digits move up one hexadecimal place: "3f" gives 3 * 16 + 15 = 63.
            value = value * 16 + (d < 0 ? 0 : d);
        }
        // The pair itself is not repeated: it is part of a secret.
        if (!ok)
            throw std::invalid_argument("HttpUtils::HexStrTobyte(): the pair at offset " + std::to_string(2 * i) +
                                        " is not hexadecimal");
        bytes[i] = static_cast<uint8_t>(value);
    }
    return bytes;
}

engine::crypto::Bytes HttpUtils::NewIv() {
    return engine::crypto::RandomBytes(NonceBitSize / 8);
}

std::string HttpUtils::Encrypt(std::string_view text) {
    // The cipher is built inside the try, so a malformed key is also logged and does not throw at
    // the caller.
    try {
        // The cipher draws its own fresh nonce of NonceBitSize bits for every message.
        engine::crypto::Bytes sealed = Cipher().Seal(text);
        return engine::crypto::Base64Encode(sealed);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("HttpUtils::Encrypt(): ") + e.what());
        return {};
    }
}

std::optional<std::string> HttpUtils::Decrypt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    try {
        std::optional<engine::crypto::Bytes> bytes = engine::crypto::Base64Decode(text);
        if (!bytes) throw std::invalid_argument("the text is not Base64");
        // A message of exactly this size is valid and holds an empty plaintext.
        if (bytes->size() < engine::crypto::AesGcm::Overhead)
            throw std::invalid_argument("the message is shorter than its nonce and tag");
        std::optional<engine::crypto::Bytes> plain = Cipher().Open(*bytes);
        // A wrong key and altered bytes both end here, as the tag matches neither.
        if (!plain) throw std::invalid_argument("the message failed authentication");
        return engine::crypto::AsText(*plain);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("HttpUtils::Decrypt(): ") + e.what());
        return std::string();
    }
}
