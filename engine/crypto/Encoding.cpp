/*
 * Converts bytes to Base64 and hexadecimal text and back. The encoders accept any bytes, while the
 * decoders check every character and give std::nullopt at the first fault, dropping what they had
 * decoded so far. Base64 decoding uses a reverse table built at compile time from the same
 * alphabet the encoder indexes, so the two directions cannot drift apart.
 */
#include "engine/crypto/Encoding.h"

#include <array>

namespace engine::crypto {
namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char hexDigits[] = "0123456789abcdef";

// Value of each character in the Base64 alphabet, -1 for every other byte.
constexpr std::array<int8_t, 256> MakeBase64Values() {
    std::array<int8_t, 256> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<uint8_t>(base64Alphabet[i])] = static_cast<int8_t>(i);
    return values;
}
constexpr std::array<int8_t, 256> base64Values = MakeBase64Values();

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes reserve 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form one 24-bit number, read out as four 6-bit indexes from the top: 4D 61
        // 6E becomes "TWFu".
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += base64Alphabet[v & 63];
    }
    // One or two bytes may be left; they sit at the top of v with zeros below. The single byte 01
    // gives indexes 0 and 16, so "AQ==".
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // The length is a multiple of 4 and not zero here, so reading the second-last character stays
    // in bounds.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::size_t symbols = last ? 4 - padding : 4;
        uint32_t v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            int value = 0;
            if (j < symbols) {
                // The cast keeps characters above 127 from becoming negative indexes.
                value = base64Values[static_cast<uint8_t>(text[i + j])];
                if (value < 0)
                    return std::nullopt; // includes a '=' anywhere but the final padding
            }
            // Padding positions shift in zeros, so the output bytes sit at the same places in v
            // for every group. "AQ==" gives v = 0x10000 and the byte 01; "AR==" gives 0x11000,
            // whose leftover bits get it rejected below.
            v = (v << 6) | static_cast<uint32_t>(value);
        }
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (symbols >= 3)
            out.push_back(static_cast<uint8_t>(v >> 8));
        if (symbols == 4)
            out.push_back(static_cast<uint8_t>(v));
        // The bits that no output byte uses must be zero, so each byte string has exactly one text form.
        if ((symbols == 2 && (v & 0xFFFF) != 0) || (symbols == 3 && (v & 0xFF) != 0))
            return std::nullopt;
    }
    return out;
}

std::string HexEncode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // The high half goes first, so 0xAF becomes "af".
        out += hexDigits[b >> 4];
        out += hexDigits[b & 15];
    }
    return out;
}

std::optional<Bytes> HexDecode(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexValue(text[i]);
        int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Both values are 0 to 15 here: "aF" gives 10 * 16 + 15 = 175.
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return out;
}

} // namespace engine::crypto
