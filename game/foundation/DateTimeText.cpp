/*
 * Reads a date-time text from left to right with a small cursor and turns calendar fields into day
 * and millisecond counts. Parse trims blanks, tries a date, then a time, then a zone, and refuses
 * leftovers. The date and time readers check only shape and digit counts, so the range check near
 * the end of Parse is what refuses 31 April.
 */
#include "game/foundation/DateTimeText.h"

namespace DateTimeText {
namespace {

using engine::LocalDateTime;

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years start in March here, so a leap day falls at the end of its year. 2024-03-01 gives era
    // 5, yoe 24, doy 0 and doe 8766, hence 730485 + 8766 - 719468 = 19783.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years: -1 belongs to era -1, not
    // 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Cursor {
    std::string_view s;
    size_t pos = 0;

    bool AtEnd() const { return pos >= s.size(); }
    bool IsDigit() const { return pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; }
    bool Take(char c) {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Up to `maxDigits` digits and no more after them; `digits` gets how many were read.
    bool Number(int maxDigits, int& value, int& digits) {
        value = 0;
        digits = 0;
        while (IsDigit() && digits < maxDigits) {
            value = value * 10 + (s[pos++] - '0');
            ++digits;
        }
        return digits > 0 && !IsDigit();
    }
};

bool ReadDate(Cursor& c, LocalDateTime& t) {
    int a, b, d3, na, nb, n3;
    if (!c.Number(4, a, na))
        return false;
    char sep = c.Take('/') ? '/' : c.Take('-') ? '-' : 0;
    if (!sep || !c.Number(2, b, nb) || !c.Take(sep) || !c.Number(4, d3, n3))
        return false;
    // Digit counts decide the order of the fields; 01-05-2027 is refused because month-first needs
    // slashes.
    if (na == 4 && n3 <= 2) { // yyyy-M-d or yyyy/M/d
        t.year = a, t.month = b, t.day = d3;
        return true;
    }
    if (sep == '/' && na <= 2 && n3 == 4) { // M/d/yyyy
        t.month = a, t.day = b, t.year = d3;
        return true;
    }
    return false;
}

bool ReadTime(Cursor& c, LocalDateTime& t) {
    int n;
    // By the time n is tested it holds the minute's digit count, so 9:05 passes and 9:5 does not.
    if (!c.Number(2, t.hour, n) || !c.Take(':') || !c.Number(2, t.minute, n) || n != 2)
        return false;
    t.second = 0;
    t.millisecond = 0;
    if (!c.Take(':'))
        return true;
    if (!c.Number(2, t.second, n) || n != 2)
        return false;
    if (!c.Take('.') && !c.Take(','))
        return true;
    int digits = 0, scale = 100;
    // After three digits scale is 0, so the rest are consumed without effect: .1239 gives 123 ms,
    // .25 gives 250.
    while (c.IsDigit() && digits < 7) {
        t.millisecond += (c.s[c.pos] - '0') * scale;
        scale /= 10;
        ++c.pos;
        ++digits;
    }
    return digits > 0;
}

// "Z", "+hh:mm", "+hhmm" or "+hh" (or "-").
bool ReadZone(Cursor& c, std::optional<int>& offset) {
    if (c.Take('Z') || c.Take('z')) {
        offset = 0;
        return true;
    }
    int sign = c.Take('+') ? 1 : c.Take('-') ? -1 : 0;
    if (!sign)
        return false;
    int h = 0, m = 0, n = 0;
    size_t start = c.pos;
    if (!c.Number(4, h, n) || (n != 2 && n != 4))
        return false;
    if (n == 4) {
        // +0930 arrives as 930 and splits into 9 and 30, giving 570 minutes; m must be taken
        // before h is divided.
        m = h % 100, h /= 100;
    } else if (c.Take(':') && (!c.Number(2, m, n) || n != 2)) {
        return false;
    }
    if (h > 23 || m > 59 || c.pos == start)
        return false;
    offset = sign * (h * 60 + m);
    return true;
}

} // namespace

bool IsValid(const LocalDateTime& t) {
    // The month is tested before DaysInMonth uses it as a table index.
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

int DayOfWeek(int y, int m, int d) {
    int64_t days = DaysFromCivil(y, m, d); // 1970-01-01 was a Thursday
    // Adding 7 lifts negative remainders: day -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

int64_t ToUnixMs(const LocalDateTime& t, int utcOffsetMinutes) {
    int64_t days = DaysFromCivil(t.year, t.month, t.day);
    // Clocks east of UTC run ahead, so the offset is subtracted: 09:00 at +540 is 00:00 UTC. The
    // fields are not validated here.
    return ((days * 24 + t.hour) * 60 + t.minute - utcOffsetMinutes) * 60000 + t.second * 1000 + t.millisecond;
}

std::optional<Parsed> Parse(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return std::nullopt;
    Cursor c{text.substr(first, text.find_last_not_of(blanks) - first + 1)};
    Parsed out;
    LocalDateTime& t = out.fields;
    bool hasTime = true;
    if (ReadDate(c, t)) {
        out.hasDate = true;
        if (c.AtEnd()) {
            hasTime = false;
        } else {
            bool separated = c.Take('T');
            while (c.Take(' '))
                separated = true;
            if (!separated || !ReadTime(c, t))
                return std::nullopt;
        }
    } else {
        // The failed date attempt has already consumed digits, such as the 10 of 10:00, so reading
        // starts over.
        c.pos = 0;
        t = {};
        if (!ReadTime(c, t))
            return std::nullopt;
    }
    if (hasTime && !c.AtEnd()) {
        while (c.Take(' ')) {
        }
        if (!ReadZone(c, out.utcOffsetMinutes))
            return std::nullopt;
    }
    if (!c.AtEnd())
        return std::nullopt;
    LocalDateTime check = t;
    // A bare time borrows 2000-01-01 for the check only; the result keeps 0/0/0.
    if (!out.hasDate)
        check.year = 2000, check.month = check.day = 1;
    if (!IsValid(check))
        return std::nullopt;
    t.dayOfWeek = out.hasDate ? DayOfWeek(t.year, t.month, t.day) : 0;
    return out;
}

} // namespace DateTimeText
