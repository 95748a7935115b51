// An account's local time: its country's main zone in the tz database (the system's tzdata), with
// daylight saving. Daily counters turn over at that zone's midnight, and `NowTime` carries that
// zone's offset at the moment of the answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// The tz database zone that stands for a country (two-letter code, any case): the zone of most of
// its people where it has several, its only zone otherwise; "UTC" for a code the database does
// not know.
std::string_view CountryZoneName(std::string_view country);
// The country's offset from UTC in minutes at `nowMs` (milliseconds since 1970, UTC).
int32_t UtcOffsetMinutes(std::string_view country, int64_t nowMs);
// The day number (days since 1970 in the country's local time) in which `nowMs` falls.
int64_t LocalDay(int64_t nowMs, std::string_view country);
// `nowMs` as the country's local date and time with its offset: "2024-05-01T21:04:05+08:00".
std::string LocalDateTimeText(int64_t nowMs, std::string_view country);

} // namespace server
