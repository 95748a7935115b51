// The game's one reader of date-time texts, for the stored DateTimeData values and the server's
// "NowTime" alike. It takes the common forms:
//   2027-01-05 10:00:00   2027/01/05 10:00:00   01/05/2027 10:00:00 (month first)
//   2027-01-05T10:00:00.250Z   2027-01-05T10:00:00+09:00   2027-01-05 (midnight)   10:00:00 (no date)
// with one- or two-digit months, days and hours, seconds optional, a fraction of up to 7 digits,
// and a zone ("Z", "+hh:mm", "+hhmm", "+hh") after the time.
#pragma once

#include "engine/core/Clock.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace DateTimeText {

struct Parsed {
    engine::LocalDateTime fields{}; // as written (dayOfWeek filled in); the date is 0/0/0 when none was written
    bool hasDate = false;
    std::optional<int> utcOffsetMinutes; // none: the text names no zone
};

// None for anything else, and for a date or time that does not exist (31 April, 24:00).
std::optional<Parsed> Parse(std::string_view text);

// The fields as ms since 1970, read in the zone `utcOffsetMinutes` east of UTC.
int64_t ToUnixMs(const engine::LocalDateTime& fields, int utcOffsetMinutes = 0);

bool IsValid(const engine::LocalDateTime& t);
int DayOfWeek(int year, int month, int day); // 0 = Sunday

} // namespace DateTimeText
