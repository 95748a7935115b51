// The one date-time reader: the forms a server or a stored value may take, and what is refused.
#include "game/foundation/DateTimeText.h"
#include "game/net/HttpInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// In milliseconds, so a fraction of .250 adds 250 and an hour is 3600000.
constexpr int64_t Jan5At10 = 1799143200000; // 2027-01-05 10:00:00 UTC

struct Form {
    const char* name;
    const char* text;
    std::optional<int64_t> instant; // as the server's "NowTime" reads it; none: refused
};

// Text without a zone is read as UTC. An offset is subtracted: 19:00 at +09:00 is 19 - 9 = 10:00
// UTC, and 05:00 at -0500 is 5 + 5 = 10:00 UTC.
const Form forms[] = {
    {"year first with dashes", "2027-01-05 10:00:00", Jan5At10},
    {"year first with slashes", "2027/01/05 10:00:00", Jan5At10},
    {"month first", "01/05/2027 10:00:00", Jan5At10},
    {"one-digit month, day and hour", "1/5/2027 10:00:00", Jan5At10},
    {"ISO 8601 with T", "2027-01-05T10:00:00", Jan5At10},
    {"ISO 8601 in UTC with a fraction", "2027-01-05T10:00:00.250Z", Jan5At10 + 250},
    {"ISO 8601 with an offset", "2027-01-05T19:00:00+09:00", Jan5At10},
    {"ISO 8601 with a compact offset", "2027-01-05T05:00:00-0500", Jan5At10},
    {"seconds left out", "2027-01-05 10:00", Jan5At10},
    {"blanks around", "  2027-01-05 10:00:00 ", Jan5At10},
    {"a date alone is midnight", "2027-01-05", Jan5At10 - 10 * 3600000},
    {"a time alone has no date", "10:00:00", std::nullopt},
    {"day first", "05.01.2027 10:00:00", std::nullopt},
    {"31 April", "2027-04-31 10:00:00", std::nullopt},
    {"29 February outside a leap year", "2027-02-29 10:00:00", std::nullopt},
    {"hour 24", "2027-01-05 24:00:00", std::nullopt},
    {"offset without minutes digits", "2027-01-05T10:00:00+9", std::nullopt},
    {"words", "yesterday", std::nullopt},
    {"empty", "", std::nullopt},
    {"trailing text", "2027-01-05 10:00:00 tomorrow", std::nullopt},
};

} // namespace

// Compares optionals, so a refused form must give nullopt and an accepted one the exact instant;
// the form's name tells which row failed.
TEST(DateTimeTextTest, ReadsTheCommonFormsAndRefusesTheRest) {
    for (const Form& form : forms)
        EXPECT_EQ(HttpInfo::ParseDateTime(form.text), form.instant) << form.name;
}

TEST(DateTimeTextTest, KeepsTheWrittenFieldsAndTheZone) {
    auto parsed = DateTimeText::Parse("2027-01-05T19:00:00+09:00");
    ASSERT_TRUE(parsed);
    // The hour stays 19 as written; the zone is kept beside it as 9 * 60 = 540 minutes and is not
    // applied to the fields.
    EXPECT_EQ(parsed->fields.hour, 19);
    EXPECT_EQ(parsed->utcOffsetMinutes, 540);
    EXPECT_EQ(parsed->fields.dayOfWeek, 2) << "a Tuesday";
    // Parse accepts a time alone and reports the absent date through hasDate, while
    // HttpInfo::ParseDateTime refuses such a text in the table above.
    auto time = DateTimeText::Parse("07:30");
    ASSERT_TRUE(time);
    EXPECT_FALSE(time->hasDate);
    EXPECT_EQ(time->fields.minute, 30);
}
