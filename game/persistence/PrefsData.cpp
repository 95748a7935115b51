/*
 * Implements the typed wrappers as thin layers over the preference store. A read goes through
 * Lookup, which checks the stored type, then through a PrefsStore function that checks the range,
 * and the wrapper's default stands in only when the key is absent. Long and date-time values
 * travel as text, so their reads also parse. A write ends in Written, which turns a refusal into
 * an exception. Most ResetValue methods parse the whole text before they call SetValue, so bad
 * input leaves the stored value as it was.
 */
#include "game/persistence/PrefsData.h"

#include "engine/io/Prefs.h"
#include "game/foundation/DateTimeText.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

using engine::LocalDateTime;
using engine::PlayerPrefs;

namespace {

// Text made only of blanks gives an empty view. Past that check a last non-blank character must
// exist, so the length is at least 1. The result points into the caller's text and must not
// outlive it.
std::string_view Trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

template <class T> std::optional<T> ParseInteger(const std::string& text) {
    std::string_view s = Trim(text);
    // from_chars takes a minus but no plus, so one leading plus is dropped by hand: "+5" reads as
    // 5. In "+-5" the plus stays and makes the parse fail, instead of passing as -5.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-')
        s.remove_prefix(1);
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Success needs the whole trimmed text to be used up: "12a" stops at the a and is refused. A
    // number too large for T sets ec, so it is refused rather than wrapped.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

// ---- the store ----

namespace {

// Words for the error messages; String leaves the switch and shares the final return.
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
    // The message names both types, for example: IntData::Value(): key "CoinCount" holds text
    // "12", not an integer.
    if (e && e->type != type)
        throw PrefsFormatError(fmt::format("{}: key {} holds {} {}, not {}", operation, Quote(key), TypeText(e->type),
                                           ValueText(*e), TypeText(type)));
    return e;
}

void Written(bool ok, const std::string& key, const std::string& operation) {
    // Takes the result of a write that has already been tried, so LastError is asked for only
    // after a refusal.
    if (!ok)
        throw PrefsWriteError(
            fmt::format("{}: key {} not written: {}", operation, Quote(key), PlayerPrefs::Store().LastError()));
}

} // namespace

std::optional<int> PrefsStore::ReadInt(const std::string& key, const std::string& operation) {
    std::optional<engine::PrefsEntry> e = Lookup(key, engine::PrefsType::Int, operation);
    if (!e)
        return std::nullopt;
    // The range is checked before the cast below, because narrowing would silently turn a stored
    // 3000000000 into another number.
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
    // The test is on the narrowed value, so NaN, infinity and numbers that become infinite as a
    // float are all refused.
    if (!std::isfinite(value))
        throw PrefsFormatError(
            fmt::format("{}: key {} holds {}, outside the float range", operation, Quote(key), e->floatValue));
    return value;
}

std::optional<std::string> PrefsStore::ReadText(const std::string& key, const std::string& operation) {
    std::optional<engine::PrefsEntry> e = Lookup(key, engine::PrefsType::String, operation);
    if (!e)
        return std::nullopt;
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
    // from_chars ignores the locale, so the decimal separator is a point on every device and "0,5"
    // fails at the comma. It does accept "inf" and "nan", which is why the finite check below is
    // needed.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string PrefsText::FormatFloat(float value) {
    // Seven digits show 0.1f as 0.1 without its binary tail, but can lose precision: 16777216
    // becomes 1.677722e+07. The text is for display; FloatData::SetValue hands the float itself to
    // the store.
    return fmt::format("{:.7g}", value);
}

// ---- BoolData ----

bool BoolData::Value() const {
    // The default becomes 1 or 0 so that it passes the same test as a stored number. The argument
    // of value_or is evaluated even when the key exists, so here and in the other wrappers the any
    // must hold exactly the type being cast to, as the constructors ensure.
    return PrefsStore::ReadInt(key, "BoolData::Value()").value_or(std::any_cast<bool>(defaultValue) ? 1 : 0) > 0;
}
void BoolData::SetValue(bool value) {
    PrefsStore::WriteInt(key, value ? 1 : 0, "BoolData::SetValue()");
}
std::string BoolData::ToString() const {
    return Value() ? "True" : "False";
}
void BoolData::ResetValue(const std::string& text) {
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
    // The limits are those of int: "2147483647" is stored, while "2147483648" raises the error.
    std::optional<int> value = PrefsText::ParseInt(text);
    if (!value)
        throw PrefsFormatError("IntData::ResetValue(): " + Quote(text) + " is not a 32-bit integer (key " + Quote(key) +
                               ")");
    SetValue(*value);
}

// ---- LongData ----

int64_t LongData::Value() const {
    // The default is turned into text so that it takes the same parsing path as a stored value.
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
    std::optional<float> value = PrefsText::ParseFloat(text);
    if (!value)
        throw PrefsFormatError("FloatData::ResetValue(): " + Quote(text) + " is not a decimal float (key " +
                               Quote(key) + ")");
    SetValue(*value);
}

// ---- StringData ----

std::string StringData::Value() const {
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
    // The weekday is computed from the date so that the fields agree with each other.
    return {1, 1, 1, 0, 0, 0, 0, DateTimeText::DayOfWeek(1, 1, 1)};
}

std::string DateTimeData::Format(const LocalDateTime& t) {
    // Month comes before day and each field is zero-padded: the ninth of March starts with 03/09.
    // Saved texts have this form, so Parse has to keep reading it.
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.month, t.day, t.year, t.hour, t.minute, t.second);
}

std::optional<LocalDateTime> DateTimeData::Parse(const std::string& text) {
    std::optional<DateTimeText::Parsed> parsed = DateTimeText::Parse(text);
    if (!parsed)
        return std::nullopt;
    // A text with a date but no zone keeps these fields unchanged; the branches below handle the
    // other cases.
    LocalDateTime t = parsed->fields;
    if (parsed->utcOffsetMinutes) {
        // A text that names its zone is a moment: kept as the device's local time of it.
        t = engine::Clock::ToLocal(DateTimeText::ToUnixMs(t, *parsed->utcOffsetMinutes));
    } else if (!parsed->hasDate) {
        // A time alone is a time of today.
        engine::LocalDateTime today = engine::Clock::LocalNow();
        // Only the date is borrowed from the clock; the parsed time stays. The weekday has to
        // follow, since it depends on the new date.
        t.year = today.year, t.month = today.month, t.day = today.day;
        t.dayOfWeek = DateTimeText::DayOfWeek(t.year, t.month, t.day);
    }
    return t;
}

LocalDateTime DateTimeData::Value() const {
    // An absent key also passes through Parse, so Parse must accept year 0001 or a fresh install
    // would raise the error below.
    std::string text = PrefsStore::ReadText(key, "DateTimeData::Value()").value_or(Format(MinValue()));
    std::optional<LocalDateTime> value = Parse(text);
    if (!value)
        throw PrefsFormatError("DateTimeData::Value(): stored text " + Quote(text) + " of key " + Quote(key) +
                               " is not a date and time");
    return *value;
}

void DateTimeData::SetValue(const LocalDateTime& value) {
    // Checked before writing, so that an impossible date is not saved and then refused by later
    // reads.
    if (!DateTimeText::IsValid(value))
        throw PrefsFormatError(
            fmt::format("DateTimeData::SetValue(): {} is not a valid date and time (key \"{}\")", Format(value), key));
    PrefsStore::WriteText(key, Format(value), "DateTimeData::SetValue()");
}

std::string DateTimeData::ToString() const {
    return Format(Value());
}

void DateTimeData::ResetValue(const std::string& text) {
    std::optional<LocalDateTime> value = Parse(text);
    if (!value)
        throw PrefsFormatError("DateTimeData::ResetValue(): " + Quote(text) + " is not a date and time (key " +
                               Quote(key) + ")");
    // What is stored is the normalised form, not the typed text: "18:30" is saved with the date of
    // the day it was entered, and a text with a zone is saved as local time without it.
    SetValue(*value);
}
