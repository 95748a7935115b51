// A converter between text and backslash-u escapes: ValueOf escapes every character from U+1000 to
// U+FFFF (CJK, Hangul, ...) as \uXXXX and keeps the others; ToString reads the escapes back.
// Characters are UTF-16 code units, so a character beyond U+FFFF is escaped as its two surrogates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class UTF8String {
public:
    std::string m_strContent;

    UTF8String() = default;
    explicit UTF8String(std::string content) : m_strContent(std::move(content)) {}

    // `content` (UTF-8) with every code unit of four hexadecimal digits written as \uXXXX.
    static UTF8String ValueOf(std::string_view content);
    // m_strContent with its escapes read: \" \/ \\ drop the backslash, \uXXXX gives that code unit,
    // \n \r \t \0 their characters, any other escaped character itself. A \u without four
    // hexadecimal digits after it, and a backslash at the end, are kept as they stand.
    std::string ToString() const;

    // The code unit written by the four characters of `chars` from `startIndex`; none when fewer
    // than four remain or they are not hexadecimal.
    static std::optional<char16_t> HexArrayToChar(std::u16string_view chars, size_t startIndex);
    // The character that an escape letter stands for: n, r, t, 0, or the letter itself.
    static char16_t EscapeCharacter(char16_t c);
    // A base-16 number of up to four digits as a code unit; none when it is not one.
    static std::optional<char16_t> HexStringToChar(std::u16string_view text);
};
