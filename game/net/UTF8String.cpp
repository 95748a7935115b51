/*
 * Converts text to and from backslash-u escapes by working on UTF-16 code units between two UTF-8
 * conversions. ValueOf and ToString both widen their input with ToUtf16, rewrite it unit by unit
 * into a second buffer and narrow that with ToUtf8. ToString relies on HexArrayToChar for the four
 * digits of an escape and on EscapeCharacter for the single-letter ones.
 */
#include "game/net/UTF8String.h"

#include "engine/core/Utf8.h"

#include <fmt/format.h>

namespace {

// UTF-8 to UTF-16 code units; a malformed sequence gives U+FFFD.
std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t cp = 0xFFFD;
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
        // stray continuation byte. That byte, or the lead of a sequence cut off by the end of the
        // text, is skipped alone and yields one U+FFFD.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            ++i;
        } else {
            // The lead byte's payload bits come first, then six from each continuation byte: E4 B8
            // AD gives 4, 138, then 4E2D in hexadecimal.
            cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                auto c = static_cast<unsigned char>(text[i + k]);
                if ((c & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (c & 0x3F);
            }
            if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                cp = 0xFFFD;
                // Only the lead byte is skipped, so a valid character right after a broken
                // sequence is still read.
                ++i;
            } else {
                i += len;
            }
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves F600 here, whose upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

using engine::AppendUtf8;

// UTF-16 code units to UTF-8; a surrogate pair becomes its character, a lone surrogate U+FFFD.
std::string ToUtf8(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace

UTF8String UTF8String::ValueOf(std::string_view content) {
    std::u16string out;
    for (char16_t c : ToUtf16(content)) {
        // Two is only the minimum width, so four digits appear from U+1000 on: U+00E9 gives E9 and
        // is kept, U+4E2D gives 4E2D and is escaped.
        std::string hex = fmt::format("{:02X}", static_cast<unsigned>(c));
        if (hex.size() == 4) {
            out += u"\\u";
            for (char h : hex) out += static_cast<char16_t>(h);
        } else {
            out += c;
        }
    }
    return UTF8String(ToUtf8(out));
}

std::optional<char16_t> UTF8String::HexStringToChar(std::u16string_view text) {
    // At most four digits keep the value within FFFF, so the final cast loses nothing.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char16_t c : text) {
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<char16_t>(value);
}

std::optional<char16_t> UTF8String::HexArrayToChar(std::u16string_view chars, size_t startIndex) {
    // startIndex is compared first because the unsigned subtraction would wrap if it lay past the
    // end.
    if (startIndex > chars.size() || chars.size() - startIndex < 4) return std::nullopt;
    return HexStringToChar(chars.substr(startIndex, 4));
}

char16_t UTF8String::EscapeCharacter(char16_t c) {
    switch (c) {
    case u'n': return u'\n';
    case u'r': return u'\r';
    case u't': return u'\t';
    case u'0': return u'\0';
    default: return c;
    }
}

std::string UTF8String::ToString() const {
    std::u16string in = ToUtf16(m_strContent);
    std::u16string out;
    size_t i = 0;
    while (i < in.size()) {
        char16_t c = in[i];
        if (c != u'\\' || i + 1 >= in.size()) {
            out += c;
            ++i;
            continue;
        }
        char16_t next = in[i + 1];
        if (next == u'"' || next == u'/' || next == u'\\') {
            // Only the backslash goes; the next character is read by the same rules, so an
            // escaped backslash escapes what follows it.
            ++i;
        } else if (next == u'u' || next == u'U') {
            if (std::optional<char16_t> unit = HexArrayToChar(in, i + 2)) {
                // The two halves of an escaped surrogate pair land side by side in the output,
                // where ToUtf8 joins them.
                out += *unit;
                i += 6;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += EscapeCharacter(next);
            i += 2;
        }
    }
    return ToUtf8(out);
}
