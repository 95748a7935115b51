/*
 * Does arithmetic on decimal strings of any length, digit by digit. The public methods take the
 * most significant digit first; they reverse their operands, run the lower-case column helpers on
 * least-significant-first arrays, and reverse the result back. Division multiplies by a scaled
 * reciprocal and cuts digits off the end, so it is approximate. The unit display and the e-mail
 * check work directly on the text and share nothing with the arithmetic.
 */
#include "game/foundation/StringExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

int Digit(char c) {
    return c - '0';
}
char Char(int digit) {
    return static_cast<char>('0' + digit);
}

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// [a-zA-Z0-9_\.\-]: the characters before the at sign.
bool IsLocalChar(char c) {
    return IsAlnum(c) || c == '_' || c == '.' || c == '-';
}
// [a-zA-Z0-9\-]: the characters of a domain label.
bool IsLabelChar(char c) {
    return IsAlnum(c) || c == '-';
}

// Whether `rest` (the text after an at sign) starts with (label \.)+ followed by two letters or digits,
// which is all an unanchored search of the pattern's domain part needs.
bool HasDomainPrefix(std::string_view rest) {
    if (rest.empty() || !IsLabelChar(rest[0]))
        return false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '.') {
            if (rest[i - 1] == '.')
                return false; // an empty label ends every longer prefix
            // A dot without two letters or digits after it does not end the scan, as a later dot
            // may fit: in "a.b.co" the first dot fails and the second succeeds.
            if (i + 2 < rest.size() && IsAlnum(rest[i + 1]) && IsAlnum(rest[i + 2]))
                return true;
        } else if (!IsLabelChar(c)) {
            return false;
        }
    }
    return false;
}

} // namespace

const std::vector<std::string>& StringExtensions::units() {
    // Built once, on the first call. The two-letter suffixes start at index 5, so "AA" follows
    // "T".
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t{"", "K", "M", "G", "T"};
        for (char first = 'A'; first <= 'Z'; ++first) {
            for (char second = 'A'; second <= 'Z'; ++second)
                t.push_back(std::string{first, second});
        }
        return t;
    }();
    return table;
}

// ---- internal steps ----

std::string StringExtensions::reversed(const std::string& text) {
    return {text.rbegin(), text.rend()};
}

std::string StringExtensions::initArray(std::size_t n) {
    return std::string(n, '0');
}

std::string StringExtensions::initArray(const std::string& digits, std::size_t n) {
    // Padding goes at the end, which is the high side here, so the value is unchanged when n is at
    // least the length.
    std::string out = digits.substr(0, std::min(n, digits.size()));
    out.resize(n, '0');
    return out;
}

std::string StringExtensions::delZeros(const std::string& digits) {
    std::size_t end = digits.size();
    // Trailing zeros here are the leading zeros of the number. One digit is kept, so zero stays
    // "0".
    while (end > 1 && digits[end - 1] == '0')
        --end;
    return end == 0 ? std::string("0") : digits.substr(0, end);
}

std::string StringExtensions::addZeros(const std::string& digits, std::size_t n) {
    // Zeros at the low end multiply by ten to the power n.
    return initArray(n) + digits;
}

std::string StringExtensions::adds(const std::string& a, const std::string& b) {
    std::size_t n = std::max(a.size(), b.size());
    std::string x = initArray(a, n);
    std::string y = initArray(b, n);
    // One extra column takes the last carry. For 95 + 7 the columns give 2, 0 and carry 1, so
    // "201", which reads 102 once reversed.
    std::string result = initArray(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        int sum = Digit(x[i]) + Digit(y[i]) + Digit(result[i]); // result[i] holds the incoming carry
        if (sum >= 10) {
            result[i] = Char(sum % 10);
            result[i + 1] = Char(sum / 10);
        } else {
            result[i] = Char(sum);
        }
    }
    return delZeros(result);
}

std::string StringExtensions::subs(const std::string& a, const std::string& b) {
    std::size_t n = std::max(a.size(), b.size());
    std::string x = initArray(a, n);
    std::string y = initArray(b, n);
    std::string result = initArray(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        int top = Digit(x[i]);
        // Needs a >= b, which Sub ensures; otherwise a borrow would be left in the extra column.
        // For 100 - 1 the columns give 9, 9, 0, and trimming leaves "99".
        int bottom = Digit(y[i]) + Digit(result[i]); // result[i] holds the incoming borrow
        if (top < bottom) {
            result[i + 1] = '1';
            result[i] = Char(top - bottom + 10);
        } else {
            result[i] = Char(top - bottom);
        }
    }
    return delZeros(result);
}

std::string StringExtensions::multiplies(int digit, const std::string& digits) {
    std::string result = initArray(digits.size() + 1);
    int carry = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // At most 9 * 9 + 8 = 89, so the carry is always a single digit and fits the extra column.
        int product = Digit(digits[i]) * digit + carry;
        result[i] = Char(product % 10);
        carry = product / 10;
    }
    result[digits.size()] = Char(carry);
    return delZeros(result);
}

bool StringExtensions::greater(const std::string& a, const std::string& b) {
    // Runs from the most significant digit down, so the first difference decides. Both arrays must
    // have the same length, which the public callers check first.
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] > b[i];
    }
    return false;
}

bool StringExtensions::less(const std::string& a, const std::string& b) {
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

std::string StringExtensions::div(const std::string& number, std::size_t n) {
    // A quotient with no digits left is zero, never the empty string.
    return number.size() > n ? number.substr(0, number.size() - n) : std::string("0");
}

// ---- arithmetic ----

std::string StringExtensions::Add(const std::string& a, const std::string& b) {
    return reversed(adds(reversed(a), reversed(b)));
}

std::string StringExtensions::Sub(const std::string& a, const std::string& b) {
    // Stops here for a <= b, since the column subtraction cannot express a negative result.
    if (LessOrEqual(a, b))
        return "0";
    return reversed(subs(reversed(a), reversed(b)));
}

std::string StringExtensions::Mul(const std::string& a, const std::string& b) {
    std::string ra = reversed(a);
    std::string rb = reversed(b);
    std::string total = "0";
    for (std::size_t i = 0; i < rb.size(); ++i) {
        // One partial product per digit of b, shifted by its column: 12 * 34 adds 48 and 360 to
        // give 408.
        total = adds(total, addZeros(multiplies(Digit(rb[i]), ra), i));
    }
    return reversed(delZeros(total));
}

std::string StringExtensions::Mul(const std::string& a, float f) {
    float scaled = f * 10000.0f; // single precision, as the factor is given
    int64_t m = 0;
    // The cap keeps the cast within the range of int64_t. A negative or NaN value passes neither
    // test and leaves m at 0.
    if (scaled >= 9.0e18f) {
        m = INT64_C(9000000000000000000);
    } else if (scaled > 0.0f) {
        m = static_cast<int64_t>(scaled); // toward zero
    }
    // For "7" and 1.5, m is 15000, the product "105000" and the result "10". A product below 10000
    // yields the minimum "1".
    return Div(Mul(a, std::to_string(m)), "10000", "1");
}

std::string StringExtensions::Div(const std::string& a, const std::string& b, const std::string& minValue) {
    if (a == b)
        return "1";
    if (Less(a, b))
        return minValue;
    int k = 0;
    // At most four digits are read, so k stays at or below 9999 and cannot overflow.
    for (std::size_t i = 0; i < std::min<std::size_t>(divLength, b.size()); ++i)
        k = k * 10 + Digit(b[i]);
    if (k <= 0)
        throw std::invalid_argument("StringExtensions::Div(): the divisor is zero");
    // The reciprocal goes through single precision on purpose: the results are defined that way
    // (k = 3 gives 33333332).
    long r = std::lround(static_cast<float>(100000000 / k));
    // Multiplies by 10^8 / k, then drops the digits that scaling added. For 1000 / 7, r is
    // 14285714, the product 14285714000, and cutting eight digits leaves "142".
    std::string p = Mul(a, std::to_string(r));
    // Each divisor digit beyond the first four is one more digit to drop. For 100000 / 12345, k is
    // 1234 and r is 81037; cutting nine digits from 8103700000 leaves "8".
    std::size_t s = b.size() <= static_cast<std::size_t>(divLength) ? 8 : 8 + (b.size() - divLength);
    return div(p, s);
}

// ---- comparison ----

bool StringExtensions::Greater(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return a.size() > b.size();
    return greater(reversed(a), reversed(b));
}

bool StringExtensions::Less(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return a.size() < b.size();
    return less(reversed(a), reversed(b));
}

bool StringExtensions::GreaterOrEqual(const std::string& a, const std::string& b) {
    return a == b || Greater(a, b);
}

bool StringExtensions::LessOrEqual(const std::string& a, const std::string& b) {
    return a == b || Less(a, b);
}

// ---- display and checks ----

std::string StringExtensions::ToUnitString(const std::string& n) {
    const std::size_t length = n.size();
    const std::size_t steps = units().size();
    std::size_t i = 0;
    // Numbers too long for the table keep the last suffix and get a longer head instead of an
    // index past the end.
    if (length >= unitInterval * steps) {
        i = steps - 1;
    } else if (length > unitInterval) {
        // Rounds up so that the head has one to three digits: five digits give step 1 and a head
        // of two, so "12345" shows as "12.34K".
        i = (length + unitInterval - 1) / unitInterval - 1;
    }
    std::size_t headLength = length - unitInterval * i;
    std::string head = n.substr(0, headLength);
    if (i == 0)
        return head;
    // From step 1 on, at least three digits follow the head, so the two decimals exist.
    return head + "." + n.substr(headLength, 2) + units()[i];
}

bool StringExtensions::IsEmail(std::string_view text) {
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        if (at > 0 && IsLocalChar(text[at - 1]) && HasDomainPrefix(text.substr(at + 1)))
            return true;
    }
    return false;
}
