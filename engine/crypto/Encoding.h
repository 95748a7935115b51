// Text forms of bytes: standard Base64 (RFC 4648, with padding) and hexadecimal.
#pragma once

#include "engine/crypto/Bytes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine::crypto {

std::string Base64Encode(std::span<const uint8_t> bytes);
inline std::string Base64Encode(std::string_view text) {
    return Base64Encode(AsBytes(text));
}

// Strict: only the standard alphabet, a length that is a multiple of 4, at most two '=' and only at the
// end, and zero bits in the unused part of the last character. Anything else (white space included)
// gives std::nullopt. The empty text decodes to no bytes.
std::optional<Bytes> Base64Decode(std::string_view text);

// Lower-case, two digits per byte.
std::string HexEncode(std::span<const uint8_t> bytes);
// Strict: an even number of the characters 0-9, a-f, A-F; anything else gives std::nullopt.
std::optional<Bytes> HexDecode(std::string_view text);

} // namespace engine::crypto
