/*
 * Turns amounts, durations and dates into display text, and supplies the day arithmetic and random
 * draws behind the header's helpers. Float durations are first cut to whole seconds by
 * WholeSeconds and then share the integer formatters. Date text is read by ReadNumber, which moves
 * a common position forward, so the parsing steps must run in the order of the text.
 */
#include "game/foundation/ExtensionsText.h"

#include "engine/core/Random.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace Extensions {
namespace {

// Whole seconds of a float, toward zero; below zero and NaN give 0, too large gives INT_MAX.
int WholeSeconds(float seconds) {
    // Written as a negated test so that NaN, for which every ordering comparison is false, also
    // ends here.
    if (!(seconds > 0.0f))
        return 0;
    // This is 2^31, one above INT_MAX, which a float cannot hold exactly. Casting a value this
    // large to int would be undefined.
    if (seconds >= 2147483648.0f)
        return INT_MAX;
    return static_cast<int>(seconds);
}

// Days from 1970-01-01 in the Gregorian calendar. Years are counted from March, so a leap day
// falls at the end of its year, and grouped into 400-year eras of 146097 days. For 1970-01-01 the
// year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be within 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Reads 1 to maxDigits decimal digits at pos.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, int& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // A digit left over after maxDigits is a failure, so "123" is refused as a two-digit field
    // instead of being read as 12.
    return pos > start && (pos >= text.size() || text[pos] < '0' || text[pos] > '9');
}

// Accepts h:mm with optional seconds, a fraction of up to 7 digits after the seconds, and a final
// 'Z'. Anything left after that fails. The values are only checked, not returned.
bool ReadTimeOfDay(std::string_view text, std::size_t pos) {
    int hour = 0, minute = 0, second = 0;
    if (!ReadNumber(text, pos, 2, hour) || hour > 23)
        return false;
    if (pos >= text.size() || text[pos++] != ':')
        return false;
    if (!ReadNumber(text, pos, 2, minute) || minute > 59)
        return false;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!ReadNumber(text, pos, 2, second) || second > 59)
            return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            int fraction = 0;
            if (!ReadNumber(text, pos, 7, fraction))
                return false;
        }
    }
    if (pos < text.size() && text[pos] == 'Z')
        ++pos;
    return pos == text.size();
}

} // namespace

int detail::PickIndex(std::mt19937* local, int n) {
    if (local == nullptr)
        return engine::Random::Range(0, n);
    // The same unbiased mapping as the shared generator, so a seed shuffles alike on every platform.
    const uint64_t span = static_cast<uint64_t>(n);
    // Draws at or above the largest multiple of n are thrown away, since keeping them would favour
    // low indexes. For n = 6 the limit is 4294967292, so the top 4 of the 2^32 values are redrawn.
    // n must be above zero.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    do {
        r = (*local)();
    } while (r >= limit);
    return static_cast<int>(r % span);
}

std::string ToCashString(int cash, bool includeUint) {
    // Widened first so that the lowest int can be negated. The sign is kept apart because -5 cents
    // has a whole part of 0: it prints as "-$0.05".
    int64_t value = cash;
    const char* sign = value < 0 ? "-" : "";
    value = std::llabs(value);
    return fmt::format("{}{}{}.{:02}", sign, includeUint ? "$" : "", value / 100, value % 100);
}

std::string ToShortTimeString(float seconds) {
    return SecondsToShortTimeString(WholeSeconds(seconds));
}

std::string SecondsToShortTimeString(int seconds) {
    int s = seconds > 0 ? seconds : 0;
    return fmt::format("{:02}:{:02}", (s / 60) % 60, s % 60);
}

std::vector<std::string> SplitChar(std::string_view text, char c) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(c, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        // When no separator is left, end is the text size, so this steps past it and ends the
        // loop.
        start = end + 1;
    }
    return pieces;
}

int DaySince1970(const engine::LocalDateTime& t) {
    const int64_t dayMs = 86400000;
    // Summed in 64 bits, because the milliseconds of a few weeks already overflow an int.
    int64_t ms = DaysFromCivil(t.year, t.month, t.day) * dayMs + int64_t{t.hour} * 3600000 + int64_t{t.minute} * 60000 +
                 int64_t{t.second} * 1000 + t.millisecond;
    return static_cast<int>(ms / dayMs); // integer division cuts toward zero, as the day count does
}

int MonthSince1970(const engine::LocalDateTime& t) {
    return t.year * 12 + t.month - 23640;
}

// The limits are exclusive: 1000000 still prints as "1000.0k", while 2560000 gives 2 and 560000 /
// 100000 = 5, so "2.5m". Negative amounts print in full.
std::string ToPriceString(int64_t n) {
    if (n <= 1000)
        return std::to_string(n);
    int64_t unit = 1000;
    const char* suffix = "k";
    if (n > 1000000000) {
        unit = 1000000000;
        suffix = "g";
    } else if (n > 1000000) {
        unit = 1000000;
        suffix = "m";
    }
    return fmt::format("{}.{}{}", n / unit, n % unit / (unit / 10), suffix);
}

std::string ToCoinPrice(int64_t price) {
    return "c   " + std::to_string(price);
}

// Hours are neither padded nor wrapped at a day: 90000 seconds with an empty separator gives
// "25:00:00".
std::string SecondsToTimeString(int s, std::string_view separator) {
    int t = s > 0 ? s : 0;
    return fmt::format("{0}{3}:{3}{1:02}{3}:{3}{2:02}", t / 3600, (t / 60) % 60, t % 60, separator);
}

std::string MillisecondToTimeString(int ms, std::string_view separator) {
    return SecondsToTimeString(ms / 1000, separator);
}

std::string ToTimeString(float seconds) {
    return SecondsToTimeString(WholeSeconds(seconds), "");
}

std::optional<std::string> ToJapanTime(std::string_view date) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0;
    // The position check demands exactly four year digits, as ReadNumber alone would accept fewer.
    if (!ReadNumber(date, pos, 4, year) || pos != 4 || year < 1)
        return std::nullopt;
    if (pos >= date.size() || (date[pos] != '-' && date[pos] != '/'))
        return std::nullopt;
    const char separator = date[pos++];
    if (!ReadNumber(date, pos, 2, month) || month < 1 || month > 12)
        return std::nullopt;
    if (pos >= date.size() || date[pos++] != separator)
        return std::nullopt;
    // Checked after the month because DaysInMonth relies on a valid one; 2023-02-29 fails here.
    if (!ReadNumber(date, pos, 2, day) || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    if (pos < date.size()) {
        if (date[pos] != ' ' && date[pos] != 'T')
            return std::nullopt;
        if (!ReadTimeOfDay(date, pos + 1))
            return std::nullopt;
    }
    return fmt::format("{}年{}月{}日", year, month, day);
}

} // namespace Extensions
