/*
 * Checks arithmetic, comparison and short display of whole numbers held as strings of decimal
 * digits, which may be far longer than any built-in integer, and a search for e-mail addresses in
 * a text. Most tests walk a table of inputs and expected strings. The rules differ from plain
 * arithmetic in places: Sub() stops at zero, Mul() by a float gives at least 1, and Div() only
 * approximates. The expected values record these results as they are, so a more exact method would
 * fail here.
 */
#include "game/foundation/StringExtensions.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <stdexcept>
#include <string>

using SE = StringExtensions;

namespace {

struct BinaryCase {
    const char* a;
    const char* b;
    const char* expected;
};

} // namespace

TEST(StringExtensionsArithmetic, AddsWithCarry) {
    // The operands differ in length in both directions, and a carry through a row of nines has to
    // add a digit at the front.
    const BinaryCase cases[] = {
        {"999", "1", "1000"},
        {"0", "0", "0"},
        {"1", "999", "1000"},
        {"123456789", "987654321", "1111111110"},
        {"99999999999999999999999999999999", "1", "100000000000000000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SE::Add(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(StringExtensionsArithmetic, SubtractsWithBorrowAndNeverGoesBelowZero) {
    // The borrow runs through rows of zeros, and the zeros left at the front are dropped: 1000 - 1
    // is 999, not 0999.
    const BinaryCase cases[] = {
        {"5", "7", "0"},
        {"7", "7", "0"},
        {"1000", "1", "999"},
        {"100000", "99999", "1"},
        {"1000000000000000000000", "1", "999999999999999999999"},
        {"9", "10", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SE::Sub(c.a, c.b), c.expected) << c.a << " - " << c.b;
}

TEST(StringExtensionsArithmetic, MultipliesDigitStrings) {
    // A zero factor gives a single 0, not one zero for each digit of the other number.
    const BinaryCase cases[] = {
        {"123", "0", "0"},
        {"0", "123", "0"},
        {"12345", "6789", "83810205"},
        {"99999999999999999999", "99999999999999999999", "9999999999999999999800000000000000000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SE::Mul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(StringExtensionsArithmetic, MultipliesByAFactorWithFourDecimalsAndAMinimumOfOne) {
    // The factor becomes a whole number of ten-thousandths: 12345 * 15000 = 185175000, and divided
    // by 10000 that is 18517.5, cut to 18517.
    EXPECT_EQ(SE::Mul("12345", 1.5f), "18517");
    EXPECT_EQ(SE::Mul("5", 0.1f), "1"); // 0.5 is raised to the minimum
    EXPECT_EQ(SE::Mul("0", 2.0f), "1"); // zero too
    EXPECT_EQ(SE::Mul("1", 1.0f), "1"); // exactly one
    EXPECT_EQ(SE::Mul("1000", 0.25f), "250");
    // The factor itself is cut to four decimals as well: rounded, it would be 2.0000 and the
    // result 6.
    EXPECT_EQ(SE::Mul("3", 1.99999f), "5"); // 5.99997 is cut
    EXPECT_EQ(SE::Mul("100", -2.0f), "1");  // a negative factor counts as zero
}

TEST(StringExtensionsArithmetic, DividesApproximatelyFromFourDigitsOfTheDivisor) {
    struct Case {
        const char* a;
        const char* b;
        const char* minValue;
        const char* expected;
    };
    // In the second case the reciprocal, scaled by 10^8, is 33333332; times 300000000 that is
    // 9999999600000000, and without the last eight digits 99999996. In the first case the same
    // error disappears in the cut. For 123456789 / 12345 the divisor counts as 12340, which gives
    // 10004 where the exact quotient is 10000.
    const Case cases[] = {
        {"1000000", "3", "0", "333333"},
        {"300000000", "3", "0", "99999996"}, // the reciprocal of 3 goes through single precision: 33333332
        {"7", "7", "0", "1"},                // identical strings
        {"5", "9", "0", "0"},                // below the divisor: the minimum passed in
        {"5", "9", "min", "min"},            // whatever it is
        {"100", "10", "0", "10"},
        {"185175000", "10000", "1", "18517"},
        {"123456789", "12345", "0", "10004"}, // only 1234 of 12345 is used; the quotient is cut
        {"10", "9", "0", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SE::Div(c.a, c.b, c.minValue), c.expected) << c.a << " / " << c.b;
    try {
        SE::Div("5", "0", "0");
        FAIL() << "a zero divisor was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "StringExtensions::Div(): the divisor is zero");
    }
}

// Since the length decides first, numbers must come without leading zeros: "009" would count as
// greater than "10".
TEST(StringExtensionsComparison, LengthDecidesFirstThenTheLeadingDigits) {
    struct Case {
        const char* a;
        const char* b;
        bool greater, less, greaterOrEqual, lessOrEqual;
    };
    const Case cases[] = {
        {"10", "9", true, false, true, false},    {"9", "10", false, true, false, true},
        {"123", "124", false, true, false, true}, {"200", "199", true, false, true, false},
        {"7", "7", false, false, true, true},     {"0", "0", false, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SE::Greater(c.a, c.b), c.greater) << c.a << " > " << c.b;
        EXPECT_EQ(SE::Less(c.a, c.b), c.less) << c.a << " < " << c.b;
        EXPECT_EQ(SE::GreaterOrEqual(c.a, c.b), c.greaterOrEqual) << c.a << " >= " << c.b;
        EXPECT_EQ(SE::LessOrEqual(c.a, c.b), c.lessOrEqual) << c.a << " <= " << c.b;
    }
}

// Five entries up to T, then the 26 * 26 = 676 pairs of letters make 681. A pair sits at 5 + 26 *
// first + second, so BA is 31 and ZZ is 5 + 675 = 680.
TEST(StringExtensionsUnits, TableHas681SuffixesByRule) {
    const auto& units = SE::units();
    ASSERT_EQ(units.size(), 681u);
    EXPECT_EQ(units[0], "");
    EXPECT_EQ(units[1], "K");
    EXPECT_EQ(units[4], "T");
    EXPECT_EQ(units[5], "AA");
    EXPECT_EQ(units[30], "AZ");
    EXPECT_EQ(units[31], "BA");
    EXPECT_EQ(units[680], "ZZ");
}

// The index of the suffix is (digits - 1) / 3: 13 digits give 4, which is T, and 16 give 5, which
// is AA. With 2042 digits it is 680, the last one; longer numbers stay there and keep more digits
// before the point. Numbers below 1000 get no decimals.
TEST(StringExtensionsUnits, ShowsTwoCutDecimalsAndTheSuffix) {
    const std::pair<std::string, std::string> cases[] = {
        {"0", "0"},
        {"999", "999"},
        {"1000", "1.00K"},
        {"12345", "12.34K"},
        {"999999", "999.99K"},
        {"1234567", "1.23M"},
        {"1234567890123", "1.23T"},     // 13 digits
        {"1234567890123456", "1.23AA"}, // 16 digits
        {"1234567890123456789", "1.23AB"},
        {std::string(2042, '9'), "99.99ZZ"},
        {"123" + std::string(2040, '4'), "123.44ZZ"},                                    // 2043 digits: the last suffix
        {std::string(60, '1') + std::string(2040, '0'), std::string(60, '1') + ".00ZZ"}, // beyond it the head grows
    };
    for (const auto& [number, expected] : cases) {
        // Prints the number of digits, since the number itself can be 2100 characters long.
        EXPECT_EQ(SE::ToUnitString(number), expected) << number.size() << " digits";
    }
}

TEST(StringExtensionsEmail, AcceptsTheGivenPatternAnywhereInTheText) {
    // A failed at sign does not end the search: in the last text the second one matches. The
    // ending needs two letters or digits in a row, so "c-d" fails. One literal is written in two
    // parts because the 'a' would otherwise be read as another digit of the \x8B before it.
    const std::pair<const char*, bool> cases[] = {
        {"a@b.c", false}, // the ending needs at least two characters
        {"a@b.cd", true},
        {" a@b.cd ", true}, // unanchored: surrounding characters are accepted
        {"name.surname@mail.example.com", true},
        {"a_b.c-d@x-y.zz", true},
        {"a@b.cdefgh", true},
        {"a@b.c.de", true},
        {"a@b.c.d", false},
        {"@b.cd", false},
        {"a@.cd", false},
        {"a@b..cd", false},
        {"a@b.c-d", false},
        {"user@host", false},
        {"", false},
        {"\xE6\xB5\x8B@b.cd", false}, // the character before the at sign must be ASCII
        {"\xE6\xB5\x8B"
         "a@b.cd",
         true},
        {"a@@b.cd", false},
        {"x@ a@b.cd", true},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(SE::IsEmail(text), expected) << '"' << text << '"';
}

TEST(StringExtensionsEmail, AgreesWithTheRegularExpressionOnGeneratedTexts) {
    // The expression serves as the reference: IsEmail() has to give the same answer for every
    // generated text.
    const std::regex pattern(R"(([a-zA-Z0-9_\.\-])+\@(([a-zA-Z0-9\-])+\.)+([a-zA-Z0-9]{2,5})+)");
    // Texts of random pieces, chosen so that both answers come up often.
    const char* pieces[] = {"a", "bc", "Z9", "-", "_", " ", ".", "@", "ab.", "x.", "@q"};
    // The output of mt19937 for a given seed is fixed by the standard, and plain remainders are
    // used instead of a distribution, whose results may differ between libraries. The texts are
    // therefore the same everywhere.
    std::mt19937 gen(20240301);
    int matches = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // Zero to seven pieces, so the empty text comes up too.
        for (unsigned n = gen() % 8; n > 0; --n)
            text += pieces[gen() % std::size(pieces)];
        bool expected = std::regex_search(text, pattern);
        ASSERT_EQ(SE::IsEmail(text), expected) << '"' << text << '"';
        matches += expected ? 1 : 0;
    }
    // Guards the test itself: if almost no text matched, a function that always answers no would
    // nearly pass.
    EXPECT_GT(matches, 200); // the generated texts cover both answers
}

// The regular expression is not used for comparison here, as common implementations recurse with
// the length of the text and can run out of stack. The three texts lack an at sign, are complete,
// and lack the ending after a dot.
TEST(StringExtensionsEmail, HandlesVeryLongTextsWithoutRecursion) {
    const std::string longLocal(200000, 'a');
    EXPECT_FALSE(SE::IsEmail(longLocal));
    EXPECT_TRUE(SE::IsEmail(longLocal + "@" + longLocal + ".cd"));
    EXPECT_FALSE(SE::IsEmail(longLocal + "@" + longLocal));
}
