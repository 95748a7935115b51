// The payload cipher of the server requests: AES-256-GCM under the shared payload key, carried as
// Base64 of nonce (12 bytes) || ciphertext || tag (16 bytes), with no associated data. Requests are
// enciphered; the server's answers are plain JSON and are never deciphered on the request path.
#pragma once

#include "engine/crypto/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class HttpUtils {
public:
    static constexpr int32_t NonceBitSize = 96;
    static constexpr int32_t KeyBitSize = 256;

    // The shared payload key as 64 hexadecimal digits: a build setting, equal to the server's.
    static std::string key;

    // The key decoded by HexStrTobyte on first use and kept. A key with a pair that is not
    // hexadecimal fails here with std::invalid_argument (the format error).
    static const engine::crypto::Bytes& KeyBytes();

    // The wire form of `text`; the empty text when enciphering fails (the failure is logged).
    static std::string Encrypt(std::string_view text);
    // No text for empty input; the empty text when the input is not Base64, shorter than the
    // nonce and tag, or fails authentication (logged); else the plaintext.
    static std::optional<std::string> Decrypt(std::string_view text);

    // Lenient hex reading: blanks are removed, an odd length gets one blank appended, and each
    // pair of characters is trimmed and read as a base-16 number. A pair that is not hexadecimal
    // throws std::invalid_argument.
    static engine::crypto::Bytes HexStrTobyte(std::string_view hexString);
    // 12 fresh random bytes.
    static engine::crypto::Bytes NewIv();

    // Replaces the key and forgets the decoded bytes (another server, tests).
    static void SetKey(std::string hexKey);

private:
    static std::optional<engine::crypto::Bytes> keyBytes;
};
