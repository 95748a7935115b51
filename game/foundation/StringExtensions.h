// Arithmetic, comparison and a compact unit display for non-negative integers written as decimal digit
// strings ("0", "12345": no sign, no leading zeros), and the e-mail check of the withdrawal form.
// The digit-string operations are defined for well-formed digit strings only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class StringExtensions {
public:
    static constexpr int unitInterval = 3; // digits per unit step of ToUnitString
    static constexpr int divLength = 4;    // leading digits of the divisor that Div uses
    // Suffix by unit step: "", "K", "M", "G", "T", then "AA" ... "ZZ" (681 entries).
    static const std::vector<std::string>& units();

    static std::string Add(const std::string& a, const std::string& b);
    // a - b, or "0" when a <= b.
    static std::string Sub(const std::string& a, const std::string& b);
    static std::string Mul(const std::string& a, const std::string& b);
    // a * f with f cut to four decimals, the product cut to an integer and raised to at least "1".
    // A negative or non-finite f counts as 0.
    static std::string Mul(const std::string& a, float f);
    // Approximate quotient from the first four digits of b, cut rather than rounded; minValue when a < b,
    // "1" when the strings are equal. Throws std::invalid_argument for a zero divisor.
    static std::string Div(const std::string& a, const std::string& b, const std::string& minValue);

    static bool Greater(const std::string& a, const std::string& b);
    static bool Less(const std::string& a, const std::string& b);
    static bool GreaterOrEqual(const std::string& a, const std::string& b);
    static bool LessOrEqual(const std::string& a, const std::string& b);

    // Three digits per unit step with two decimals, cut: 999, 1.00K, 12.34K, 1.23M, ..., 16 digits "AA".
    static std::string ToUnitString(const std::string& n);

    // True when the text contains, anywhere, a match of
    //   ([a-zA-Z0-9_\.\-])+\@(([a-zA-Z0-9\-])+\.)+([a-zA-Z0-9]{2,5})+
    // Checked in one linear pass, so a text of any length is safe.
    static bool IsEmail(std::string_view text);

private:
    // Digit arrays below hold '0'..'9' characters, least significant digit first.
    static std::string adds(const std::string& a, const std::string& b);
    static std::string subs(const std::string& a, const std::string& b);
    static std::string multiplies(int digit, const std::string& digits);
    static std::string addZeros(const std::string& digits, std::size_t n);
    static std::string initArray(std::size_t n);
    static std::string initArray(const std::string& digits, std::size_t n);
    static std::string delZeros(const std::string& digits);
    static bool greater(const std::string& a, const std::string& b);
    static bool less(const std::string& a, const std::string& b);
    static std::string div(const std::string& number, std::size_t n);
    static std::string reversed(const std::string& text);
};
