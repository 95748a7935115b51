/*
 * Implements typed access to the preference store in layers. A wrapper's Value() asks PrefsStore
 * for its key, which checks the stored type and range, and falls back to the default when the key
 * is absent. SetValue() goes the other way and turns a refused write into an exception.
 * ResetValue() parses its text first and writes only after that succeeds, so bad input leaves the
 * stored value alone. Long and date-time values are kept as text, so reading them also runs
 * through the parsers here.
 */
#include "game/persistence/PrefsData.h"

#include "engine/io/Prefs.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

using engine::LocalDateTime;
using engine::PlayerPrefs;

namespace {

// The result is a view into the caller's text, so that text must outlive it.
std::string_view Trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = s.find_first_not_of(blanks);
    // Without this exit, blank text would pass npos to substr, which throws std::out_of_range.
    if (first == std::string_view::npos)
        return {};
    // For " 42 " the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

template <class T> std::optional<T> ParseInteger(const std::string& text) {
    std::string_view s = Trim(text);
    // std::from_chars accepts a minus but no plus, so one leading plus is dropped here. "+-5"
    // keeps its plus and is therefore rejected instead of being read as -5.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-')
        s.remove_prefix(1);
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses leftovers such as "12abc", and ec reports a number too large for T, so
    // nothing is truncated or wrapped.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Used for error messages only; quotes inside the text are not escaped.
std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// ---- calendar ----

bool IsLeap(int y) {
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table directly, so it must already be known to be 1 to 12.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool IsValid(const LocalDateTime& t) {
    // The order matters: the month is tested before DaysInMonth uses it, and the short-circuit
    // keeps an out-of-range month away from the table.
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

// 0 = Sunday, on the proleptic Gregorian calendar.
int DayOfWeek(int y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month formula below regular.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day within a year that starts on 1 March. March is month 0 and starts at day 0, April at
    // (153 + 2) / 5 = 31, May at (306 + 2) / 5 = 61.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468; // days since 1970-01-01, a Thursday
    // The 4 is Thursday, the weekday of day 0. Adding 7 keeps dates before 1970 non-negative: 1
    // January of year 1 is day -719162, the remainder is -3, and (-3 + 7 + 4) % 7 = 1, a Monday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

// A small reader for the date-time forms.
struct Cursor {
    std::string_view s;
    size_t pos = 0;

    bool AtEnd() const { return pos >= s.size(); }
    bool Take(char c) {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Up to `maxDigits` digits; `digits` gets how many were read.
    bool Number(int maxDigits, int& value, int& digits) {
        // The position advances even when the read fails, so a caller that wants to try another
        // form must reset it.
        value = 0;
        digits = 0;
        while (pos < s.size() && digits < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
            value = value * 10 + (s[pos++] - '0');
            ++digits;
        }
        // Fails when another digit follows the limit, so "12345" read with a limit of 4 is refused
        // rather than split.
        return digits > 0 && !(pos < s.size() && s[pos] >= '0' && s[pos] <= '9');
    }
};

bool ReadDate(Cursor& c, LocalDateTime& t) {
    // Reads three numbers first and decides their meaning from the digit counts. Ranges are left
    // to IsValid, so month 13 gets through here.
    int a, b, d3, na, nb, n3;
    if (!c.Number(4, a, na))
        return false;
    // The first separator found must also be the second one, so "2024-05/06" is refused.
    char sep = c.Take('/') ? '/' : c.Take('-') ? '-' : 0;
    if (!sep || !c.Number(2, b, nb) || !c.Take(sep) || !c.Number(4, d3, n3))
        return false;
    if (na == 4 && n3 <= 2) { // yyyy-M-d or yyyy/M/d
        t.year = a, t.month = b, t.day = d3;
        return true;
    }
    // Year-last dates are accepted with slashes only: "5/6/2024" is May 6, and "05-06-2024" is
    // refused.
    if (sep == '/' && na <= 2 && n3 == 4) { // M/d/yyyy
        t.month = a, t.day = b, t.year = d3;
        return true;
    }
    return false;
}

bool ReadTime(Cursor& c, LocalDateTime& t) {
    int n;
    // The hour may have one or two digits, but minutes need exactly two: "9:05" passes and "9:5"
    // does not.
    if (!c.Number(2, t.hour, n) || !c.Take(':') || !c.Number(2, t.minute, n) || n != 2)
        return false;
    t.second = 0;
    t.millisecond = 0;
    if (!c.Take(':'))
        return true;
    if (!c.Number(2, t.second, n) || n != 2)
        return false;
    if (!c.Take('.'))
        return true;
    int digits = 0, scale = 100;
    // Up to seven fraction digits are consumed, but only the first three count, as scale goes 100,
    // 10, 1, 0. ".1234567" gives 123 ms. An eighth digit stays unread and makes Parse fail at its
    // end check.
    while (!c.AtEnd() && c.s[c.pos] >= '0' && c.s[c.pos] <= '9' && digits < 7) {
        if (scale > 0)
            t.millisecond += (c.s[c.pos] - '0') * scale;
        scale /= 10;
        ++c.pos;
        ++digits;
    }
    return digits > 0;
}

} // namespace

// ---- the store ----

namespace {

// Wording for the mismatch message in Lookup, for example: IntData::Value(): key "CurLevel" holds
// text "3", not an integer.
const char* TypeText(engine::PrefsType type) {
    switch (type) {
    case engine::PrefsType::Int:
        return "an integer";
    case engine::PrefsType::Float:
        return "a float";
    case engine::PrefsType::String:
        break;
    }
    return "text";
}

std::string ValueText(const engine::PrefsEntry& e) {
    switch (e.type) {
    case engine::PrefsType::Int:
        return std::to_string(e.intValue);
    case engine::PrefsType::Float:
        return fmt::format("{}", e.floatValue);
    case engine::PrefsType::String:
        break;
    }
    return Quote(e.text);
}

// The stored entry when it has `type`; none when the key is absent.
std::optional<engine::PrefsEntry> Lookup(const std::string& key, engine::PrefsType type, const std::string& operation) {
    std::optional<engine::PrefsEntry> e = PlayerPrefs::Lookup(key);
    if (e && e->type != type)
        throw PrefsFormatError(fmt::format("{}: key {} holds {} {}, not {}", operation, Quote(key), TypeText(e->type),
                                           ValueText(*e), TypeText(type)));
    return e;
}

// Takes the result of a write that has already run, so LastError() is asked only after the failure
// it describes.
void Written(bool ok, const std::string& key, const std::string& operation) {
    if (!ok)
        throw PrefsWriteError(
            fmt::format("{}: key {} not written: {}", operation, Quote(key), PlayerPrefs::Store().LastError()));
}

} // namespace

std::optional<int> PrefsStore::ReadInt(const std::string& key, const std::string& operation) {
    std::optional<engine::PrefsEntry> e = Lookup(key, engine::PrefsType::Int, operation);
    if (!e)
        return std::nullopt;
    // The range is checked before the cast, so a stored 2147483648 raises an error instead of
    // turning into a negative number.
    if (e->intValue < std::numeric_limits<int>::min() || e->intValue > std::numeric_limits<int>::max())
        throw PrefsFormatError(
            fmt::format("{}: key {} holds {}, outside the 32-bit range", operation, Quote(key), e->intValue));
    return static_cast<int>(e->intValue);
}

std::optional<float> PrefsStore::ReadFloat(const std::string& key, const std::string& operation) {
    std::optional<engine::PrefsEntry> e = Lookup(key, engine::PrefsType::Float, operation);
    if (!e)
        return std::nullopt;
    float value = static_cast<float>(e->floatValue);
    // The check follows the narrowing because a finite stored number such as 1e39 is too large for
    // a float. The message prints the stored number, not the narrowed one.
    if (!std::isfinite(value))
        throw PrefsFormatError(
            fmt::format("{}: key {} holds {}, outside the float range", operation, Quote(key), e->floatValue));
    return value;
}

std::optional<std::string> PrefsStore::ReadText(const std::string& key, const std::string& operation) {
    std::optional<engine::PrefsEntry> e = Lookup(key, engine::PrefsType::String, operation);
    if (!e)
        return std::nullopt;
    // The entry is a local copy, so its text can be moved out.
    return std::move(e->text);
}

void PrefsStore::WriteInt(const std::string& key, int value, const std::string& operation) {
    Written(PlayerPrefs::SetInt(key, value), key, operation);
}
void PrefsStore::WriteFloat(const std::string& key, float value, const std::string& operation) {
    Written(PlayerPrefs::SetFloat(key, value), key, operation);
}
void PrefsStore::WriteText(const std::string& key, const std::string& value, const std::string& operation) {
    Written(PlayerPrefs::SetString(key, value), key, operation);
}

// ---- text helpers ----

std::optional<int> PrefsText::ParseInt(const std::string& text) {
    return ParseInteger<int>(text);
}
std::optional<int64_t> PrefsText::ParseLong(const std::string& text) {
    return ParseInteger<int64_t>(text);
}

std::optional<float> PrefsText::ParseFloat(const std::string& text) {
    std::string_view s = Trim(text);
    if (s.size() > 1 && s[0] == '+' && s[1] != '-')
        s.remove_prefix(1);
    float value = 0;
    // The general format takes both "0.5" and "5e-1", but no hexadecimal form.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // std::from_chars also understands "inf" and "nan", hence the extra test for a finite value.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string PrefsText::FormatFloat(float value) {
    // Seven digits make 0.1f print as "0.1" without its binary tail. Close floats can print alike,
    // but FloatData stores the number itself, not this text.
    return fmt::format("{:.7g}", value);
}

// ---- BoolData ----

bool BoolData::Value() const {
    // The default is cast even when the key is present, so it must hold a bool; the constructor's
    // parameter type ensures that.
    return PrefsStore::ReadInt(key, "BoolData::Value()").value_or(std::any_cast<bool>(defaultValue) ? 1 : 0) > 0;
}
void BoolData::SetValue(bool value) {
    PrefsStore::WriteInt(key, value ? 1 : 0, "BoolData::SetValue()");
}
std::string BoolData::ToString() const {
    return Value() ? "True" : "False";
}
void BoolData::ResetValue(const std::string& text) {
    // The text is compared whole, without trimming or parsing, so no input raises PrefsFormatError
    // here.
    PrefsStore::WriteInt(key, text == "0" ? 0 : 1, "BoolData::ResetValue()");
}

// ---- IntData ----

int IntData::Value() const {
    return PrefsStore::ReadInt(key, "IntData::Value()").value_or(std::any_cast<int>(defaultValue));
}
void IntData::SetValue(int value) {
    PrefsStore::WriteInt(key, value, "IntData::SetValue()");
}
std::string IntData::ToString() const {
    return std::to_string(Value());
}
void IntData::ResetValue(const std::string& text) {
    // Surrounding blanks and a plus sign are accepted, so " +7 " stores 7, while "7.5" or an empty
    // text throws.
    std::optional<int> value = PrefsText::ParseInt(text);
    if (!value)
        throw PrefsFormatError("IntData::ResetValue(): " + Quote(text) + " is not a 32-bit integer (key " + Quote(key) +
                               ")");
    SetValue(*value);
}

// ---- LongData ----

int64_t LongData::Value() const {
    // The default is turned into text and takes the same parsing path as a stored value. The cast
    // needs exactly int64_t, which the constructor guarantees even when it is given a plain 25.
    std::string text =
        PrefsStore::ReadText(key, "LongData::Value()").value_or(std::to_string(std::any_cast<int64_t>(defaultValue)));
    std::optional<int64_t> value = PrefsText::ParseLong(text);
    if (!value)
        throw PrefsFormatError("LongData::Value(): stored text " + Quote(text) + " of key " + Quote(key) +
                               " is not a 64-bit integer");
    return *value;
}
void LongData::SetValue(int64_t value) {
    PrefsStore::WriteText(key, std::to_string(value), "LongData::SetValue()");
}
std::string LongData::ToString() const {
    return std::to_string(Value());
}
void LongData::ResetValue(const std::string& text) {
    std::optional<int64_t> value = PrefsText::ParseLong(text);
    if (!value)
        throw PrefsFormatError("LongData::ResetValue(): " + Quote(text) + " is not a 64-bit integer (key " +
                               Quote(key) + ")");
    SetValue(*value);
}

// ---- FloatData ----

float FloatData::Value() const {
    return PrefsStore::ReadFloat(key, "FloatData::Value()").value_or(std::any_cast<float>(defaultValue));
}
void FloatData::SetValue(float value) {
    PrefsStore::WriteFloat(key, value, "FloatData::SetValue()");
}
std::string FloatData::ToString() const {
    return PrefsText::FormatFloat(Value());
}
void FloatData::ResetValue(const std::string& text) {
    // A number beyond the float range, such as "1e39", is refused just like text that is no
    // number.
    std::optional<float> value = PrefsText::ParseFloat(text);
    if (!value)
        throw PrefsFormatError("FloatData::ResetValue(): " + Quote(text) + " is not a decimal float (key " +
                               Quote(key) + ")");
    SetValue(*value);
}

// ---- StringData ----

std::string StringData::Value() const {
    // The cast needs a std::string; the constructor converts a literal to one before it is placed
    // in the std::any.
    return PrefsStore::ReadText(key, "StringData::Value()").value_or(std::any_cast<std::string>(defaultValue));
}
void StringData::SetValue(const std::string& value) {
    PrefsStore::WriteText(key, value, "StringData::SetValue()");
}
std::string StringData::ToString() const {
    return Value();
}
void StringData::ResetValue(const std::string& text) {
    SetValue(text);
}

// ---- DateTimeData ----

LocalDateTime DateTimeData::MinValue() {
    return {1, 1, 1, 0, 0, 0, 0, DayOfWeek(1, 1, 1)};
}

std::string DateTimeData::Format(const LocalDateTime& t) {
    // The zero padding is needed for reading back: ReadDate takes a year-last date only when the
    // year has four digits, so year 1 must be written "0001". Milliseconds and the weekday are
    // dropped.
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.month, t.day, t.year, t.hour, t.minute, t.second);
}

std::optional<LocalDateTime> DateTimeData::Parse(const std::string& text) {
    Cursor c{Trim(text)};
    LocalDateTime t{};
    if (ReadDate(c, t)) {
        if (c.AtEnd()) {
            t.hour = t.minute = t.second = t.millisecond = 0;
        } else {
            // A date and a time must be separated by a 'T', by spaces, or by a 'T' followed by
            // spaces.
            bool separated = c.Take('T');
            while (c.Take(' '))
                separated = true;
            if (!separated || !ReadTime(c, t))
                return std::nullopt;
        }
    } else {
        // A time alone is a time of today.
        c.pos = 0;
        // The same text therefore means a different day when it is parsed tomorrow.
        engine::LocalDateTime today = engine::Clock::LocalNow();
        t.year = today.year, t.month = today.month, t.day = today.day;
        if (!ReadTime(c, t))
            return std::nullopt;
    }
    // The readers check only the shape, so "13/40/2024" is turned down here, as is anything left
    // after the time.
    if (!c.AtEnd() || !IsValid(t))
        return std::nullopt;
    t.dayOfWeek = DayOfWeek(t.year, t.month, t.day);
    return t;
}

LocalDateTime DateTimeData::Value() const {
    // The minimum is formatted and then parsed again, so an absent key takes the same path as a
    // stored one.
    std::string text = PrefsStore::ReadText(key, "DateTimeData::Value()").value_or(Format(MinValue()));
    std::optional<LocalDateTime> value = Parse(text);
    if (!value)
        throw PrefsFormatError("DateTimeData::Value(): stored text " + Quote(text) + " of key " + Quote(key) +
                               " is not a date and time");
    return *value;
}

void DateTimeData::SetValue(const LocalDateTime& value) {
    // Checked before writing, because an invalid date would be stored as text that Value() could
    // not read. The weekday is not checked, since Parse computes it afresh.
    if (!IsValid(value))
        throw PrefsFormatError(
            fmt::format("DateTimeData::SetValue(): {} is not a valid date and time (key \"{}\")", Format(value), key));
    PrefsStore::WriteText(key, Format(value), "DateTimeData::SetValue()");
}

std::string DateTimeData::ToString() const {
    return Format(Value());
}

void DateTimeData::ResetValue(const std::string& text) {
    // Whatever form is typed, the general form is stored: "2024-05-06" becomes "05/06/2024
    // 00:00:00". A time alone is fixed to the day on which it was entered.
    std::optional<LocalDateTime> value = Parse(text);
    if (!value)
        throw PrefsFormatError("DateTimeData::ResetValue(): " + Quote(text) + " is not a date and time (key " +
                               Quote(key) + ")");
    SetValue(*value);
}
