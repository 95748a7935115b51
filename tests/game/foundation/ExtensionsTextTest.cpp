/*
 * Pins the text forms and helpers of Extensions, mostly through tables of input and expected
 * output: money, times, prices, splitting, shuffling, day and month counts, and dates. Fractions
 * are cut, not rounded, in times, prices and day counts. The shuffle tests depend on the shared
 * state of engine::Random, so they seed it right before the draws they compare.
 */
#include "game/foundation/ExtensionsText.h"

#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

// The amount is in cents: 1234 splits into 12 and 34, and 5 into 0 and 05. The minus sign goes
// before the dollar sign.
TEST(ExtensionsCash, ShowsDollarsAndTwoDigitCents) {
    struct Case {
        int cash;
        bool unit;
        const char* expected;
    };
    // INT_MIN has no positive counterpart in int, so its 2147483648 cents need a wider or unsigned
    // type to come out as 21474836.48.
    const Case cases[] = {
        {1234, true, "$12.34"}, {1234, false, "12.34"}, {5, true, "$0.05"},       {0, true, "$0.00"},
        {100, false, "1.00"},   {-5, true, "-$0.05"},   {-1234, false, "-12.34"}, {INT_MIN, true, "-$21474836.48"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Extensions::ToCashString(c.cash, c.unit), c.expected) << c.cash;
}

// Whole hours are dropped: 3725 s is 1 h 2 min 5 s and shows as 02:05. Negative values and NaN
// show as zero. The huge value shows what the largest int would: 2147483647 s leaves 847 s past
// the hour, which is 14:07.
TEST(ExtensionsTime, ShortFormShowsMinutesWithinTheHourAndSeconds) {
    const std::pair<float, const char*> cases[] = {
        {75.9f, "01:15"},   {3725.0f, "02:05"}, {3599.0f, "59:59"}, {0.99f, "00:00"},
        {3600.0f, "00:00"}, {-3.0f, "00:00"},   {NAN, "00:00"},     {1e20f, "14:07"},
    };
    for (auto [seconds, expected] : cases)
        EXPECT_EQ(Extensions::ToShortTimeString(seconds), expected) << seconds;
    EXPECT_EQ(Extensions::SecondsToShortTimeString(125), "02:05");
    EXPECT_EQ(Extensions::SecondsToShortTimeString(-1), "00:00");
}

// The separator goes on both sides of each colon. Hours do not wrap at a day: 90000 s is 25 hours.
TEST(ExtensionsTime, LongFormsShowHoursWithoutLeadingZeros) {
    EXPECT_EQ(Extensions::SecondsToTimeString(3725, " "), "1 : 02 : 05");
    EXPECT_EQ(Extensions::SecondsToTimeString(3725, ""), "1:02:05");
    EXPECT_EQ(Extensions::SecondsToTimeString(90000, ""), "25:00:00");
    EXPECT_EQ(Extensions::SecondsToTimeString(-10, ""), "0:00:00");
    EXPECT_EQ(Extensions::MillisecondToTimeString(3725999, "-"), "1-:-02-:-05");
    EXPECT_EQ(Extensions::ToTimeString(59.9f), "0:00:59");
    EXPECT_EQ(Extensions::ToTimeString(36000.0f), "10:00:00");
}

// A number moves to the next unit only when it is above the limit, not on it: 1000 stays as it is
// while 1001 becomes 1.0k, and 1000000 is still 1000.0k.
TEST(ExtensionsPrice, CutsToOneDecimalWithAUnitLetter) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1000"},
        {1001, "1.0k"},
        {1999, "1.9k"},
        {1000000, "1000.0k"},
        {1500000, "1.5m"},
        {1000000000, "1000.0m"},
        {2500000001, "2.5g"},
        {-5, "-5"},
    };
    for (auto [n, expected] : cases)
        EXPECT_EQ(Extensions::ToPriceString(n), expected) << n;
    EXPECT_EQ(Extensions::ToCoinPrice(25), "c   25");
}

// Empty pieces vanish, so an index into the result does not tell which field of the text it was.
// An empty text gives an empty list, not a list with one empty string.
TEST(ExtensionsSplit, DropsEmptyPieces) {
    using V = std::vector<std::string>;
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(Extensions::SplitChar("1,,2,", ','), (V{"1", "2"}));
    EXPECT_EQ(Extensions::SplitChar("", ','), V{});
    EXPECT_EQ(Extensions::SplitChar(",,,", ','), V{});
    EXPECT_EQ(Extensions::SplitChar(",a", ','), V{"a"});
    EXPECT_EQ(Extensions::SplitChar("abc", ','), V{"abc"});
    EXPECT_EQ(Extensions::SplitChar("a b  c", ' '), (V{"a", "b", "c"}));
}

TEST(ExtensionsShuffle, PermutesInPlaceFromTheEnd) {
    std::vector<int> original(20);
    std::iota(original.begin(), original.end(), 0);

    // The first draw, over the whole list, picks the element that ends up last.
    engine::Random::InitState(1234);
    const int first = engine::Random::Range(0, 20);
    // The draw above has advanced the generator, so it is seeded again for Shuffle() to start with
    // that same draw.
    engine::Random::InitState(1234);
    std::vector<int> list = original;
    Extensions::Shuffle(list);
    EXPECT_EQ(list.back(), original[first]);
    EXPECT_TRUE(std::is_permutation(list.begin(), list.end(), original.begin()));

    // Without a seed the draws come from the shared generator: re-seeding it repeats the order.
    engine::Random::InitState(1234);
    std::vector<int> again = original;
    Extensions::Shuffle(again);
    EXPECT_EQ(again, list);

    // A seed gives its own repeatable order, whatever the shared generator holds.
    std::vector<int> seededA = original, seededB = original, seededC = original;
    // The shared generator gets a different seed before each of the two shuffles, so equal results
    // can only come from the 77.
    engine::Random::InitState(1);
    Extensions::Shuffle(seededA, 77);
    engine::Random::InitState(2);
    Extensions::Shuffle(seededB, 77);
    Extensions::Shuffle(seededC, 78);
    EXPECT_EQ(seededA, seededB);
    EXPECT_NE(seededA, seededC);

    std::vector<int> empty;
    Extensions::Shuffle(empty);
    // An array cannot change its size, so this also shows that the shuffle works by moving
    // elements in place.
    std::array<int, 1> one{9};
    Extensions::Shuffle(one);
    EXPECT_EQ(one[0], 9);
}

// Each of the six orders should come up 10000 times, give or take 1000. Swapping every position
// with any of the three would give some orders 4/27 of the runs, about 8889, and others 5/27,
// about 11111, and both fall outside.
TEST(ExtensionsShuffle, GivesEveryOrderOfThreeEvenly) {
    engine::Random::InitState(99);
    std::map<std::vector<int>, int> counts;
    const int runs = 60000;
    for (int i = 0; i < runs; ++i) {
        std::vector<int> list{1, 2, 3};
        Extensions::Shuffle(list);
        ++counts[list];
    }
    // Checked first, because the map holds only orders that occurred: a missing one would go
    // unnoticed in the loop.
    ASSERT_EQ(counts.size(), 6u);
    for (const auto& [order, count] : counts)
        EXPECT_NEAR(count, runs / 6, runs / 60) << order[0] << order[1] << order[2];
}

// The last number of a date is its weekday, with Thursday as 4. The time of day counts as a
// fraction of a day before the cut.
TEST(ExtensionsCounters, CountWholeDaysAndMonthsSince1970) {
    struct Case {
        engine::LocalDateTime at;
        int days;
    };
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0, 0, 4}, 0},       {{1970, 1, 1, 23, 59, 59, 999, 4}, 0},
        {{1970, 1, 2, 0, 0, 0, 0, 5}, 1},       {{2000, 2, 29, 12, 0, 0, 0, 2}, 11016},
        {{2024, 3, 1, 23, 59, 0, 0, 5}, 19783}, {{1969, 12, 31, 12, 0, 0, 0, 3}, 0},  // -0.5 days, cut toward zero
        {{1969, 12, 31, 0, 0, 0, 0, 3}, -1},    {{1969, 12, 30, 23, 0, 0, 0, 2}, -1}, // -1.04 days
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Extensions::DaySince1970(c.at), c.days) << c.at.year << "-" << c.at.month << "-" << c.at.day;
    }
    // Months count from one, with January 1970 as 1: March 2024 is 54 * 12 + 3 = 651.
    EXPECT_EQ(Extensions::MonthSince1970({1970, 1, 15, 0, 0, 0, 0, 4}), 1);
    EXPECT_EQ(Extensions::MonthSince1970({1970, 12, 1, 0, 0, 0, 0, 2}), 12);
    EXPECT_EQ(Extensions::MonthSince1970({2024, 3, 1, 0, 0, 0, 0, 5}), 651);
}

TEST(ExtensionsDates, WritesAParsedDateInJapaneseForm) {
    // Either separator is accepted, and leading zeros are dropped. A time of day may follow after
    // a space or a T; it does not show in the result.
    const std::pair<const char*, const char*> good[] = {
        {"2024-03-05", "2024年3月5日"},
        {"2024/3/5", "2024年3月5日"},
        {"2024-12-31 23:59:59", "2024年12月31日"},
        {"2024-02-29T08:00:00.123Z", "2024年2月29日"},
        {"2024-03-05 12:30", "2024年3月5日"},
    };
    for (auto [text, expected] : good)
        EXPECT_EQ(Extensions::ToJapanTime(text), expected) << text;
    // Refused texts give an empty result, not an exception: days that do not exist, mixed
    // separators, trailing characters, an hour of 25 and years without exactly four digits.
    for (const char* text : {"", "hello", "2023-02-29", "2024-13-01", "2024-00-10", "2024-03-32", "2024-03/05",
                             "2024-03-05x", "2024-03-05 25:00", "24-03-05", "20245-03-05"}) {
        EXPECT_FALSE(Extensions::ToJapanTime(text)) << text;
    }
}
