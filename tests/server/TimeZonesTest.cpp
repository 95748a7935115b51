// The account's local time from its country's main zone: daylight saving, offsets that are not
// whole hours, the main zone of a country with several, and the day that turns over at the local
// midnight of the day's own offset.
#include "server/lib/TimeZones.h"
#include "server/lib/Economy.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

namespace {

struct LocalTimeCase {
    const char* name;
    const char* country;
    int64_t utcMs;
    const char* text;
    int32_t offsetMinutes;
};

constexpr LocalTimeCase LocalTimeCases[] = {
    {"NewYorkBeforeSpringForward", "US", 1710053999000, "2024-03-10T01:59:59-05:00", -300},
    {"NewYorkAfterSpringForward", "US", 1710054000000, "2024-03-10T03:00:00-04:00", -240},
    {"SydneyBeforeSummerTimeEnds", "AU", 1712419199000, "2024-04-07T02:59:59+11:00", 660},
    {"SydneyAfterSummerTimeEnds", "AU", 1712419200000, "2024-04-07T02:00:00+10:00", 600},
    {"IndiaHalfHour", "in", 1717200000000, "2024-06-01T05:30:00+05:30", 330},
    {"NepalQuarterHour", "NP", 1717200000000, "2024-06-01T05:45:00+05:45", 345},
    {"CanadaInTorontoNotStJohns", "CA", 1717200000000, "2024-05-31T20:00:00-04:00", -240},
    {"UnknownCountryIsUtc", "XX", 1717200000000, "2024-06-01T00:00:00+00:00", 0},
};

class LocalTimeTest : public ::testing::TestWithParam<LocalTimeCase> {};

} // namespace

TEST_P(LocalTimeTest, TextAndOffsetFollowTheZone) {
    const LocalTimeCase& c = GetParam();
    EXPECT_EQ(server::LocalDateTimeText(c.utcMs, c.country), c.text);
    EXPECT_EQ(server::UtcOffsetMinutes(c.country, c.utcMs), c.offsetMinutes);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeTest, ::testing::ValuesIn(LocalTimeCases),
                         [](const ::testing::TestParamInfo<LocalTimeCase>& p) { return std::string(p.param.name); });

TEST(CountryZoneTest, MainZonesSingleZonesAndUnknownCodes) {
    EXPECT_EQ(server::CountryZoneName("US"), "America/New_York");
    EXPECT_EQ(server::CountryZoneName("ru"), "Europe/Moscow");
    EXPECT_EQ(server::CountryZoneName("NP"), "Asia/Kathmandu") << "a country's only zone, from tzdata";
    EXPECT_EQ(server::CountryZoneName("XX"), "UTC");
    EXPECT_EQ(server::CountryZoneName(""), "UTC");
}

TEST(CountryZoneTest, TheDayTurnsOverAtLocalMidnightOnEitherSideOfAChange) {
    constexpr int64_t march10 = 19792; // days since 1970
    // Midnight in New York is 05:00 UTC in winter and 04:00 UTC in summer.
    EXPECT_EQ(server::LocalDay(1710046800000 - 1, "US"), march10 - 1);
    EXPECT_EQ(server::LocalDay(1710046800000, "US"), march10);
    EXPECT_EQ(server::LocalDay(1710129600000 - 1, "US"), march10);
    EXPECT_EQ(server::LocalDay(1710129600000, "US"), march10 + 1);
    // West of UTC before 1970's first local midnight: the day before day 0.
    EXPECT_EQ(server::LocalDay(0, "US"), -1);
}

// The service's daily allowance follows the same midnight: the day after the clocks went forward,
// the videos come back at 04:00 UTC, an hour before a fixed offset would give them.
TEST(CountryZoneTest, DailyVideosComeBackAtTheLocalMidnightAfterSpringForward) {
    servertest::TestServer s("sqlite");
    s.now = 1710046800000; // 2024-03-10 00:00 in New York
    nlohmann::json reg;
    std::string token = s.Register(&reg, "US");
    EXPECT_EQ(reg["NowTime"], "2024-03-10T00:00:00-05:00");
    // "Avth" is the count of videos left, as the client last heard it.
    auto video = [&](int left) {
        nlohmann::json j = s.Common(token);
        j["Avth"] = left;
        return j;
    };
    for (int left = server::Economy::DailyVideoStrength; left > 0; --left)
        ASSERT_EQ(s.Post("/orb/strength/adv", video(left)).status, 200);
    s.now = 1710129600000 - 1;
    EXPECT_EQ(s.Post("/orb/strength/adv", video(0)).status, 409);
    s.now = 1710129600000;
    servertest::Reply next = s.Post("/orb/strength/adv", video(server::Economy::DailyVideoStrength));
    EXPECT_EQ(next.status, 200) << next.text;
    EXPECT_EQ(s.Post("/orb/login", s.Common(token)).body["NowTime"], "2024-03-11T00:00:00-04:00");
}
