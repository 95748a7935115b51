/*
 * Turns the text of a server answer into a typed record, or into nothing plus a reason. Every
 * Parse goes through Read, which parses the JSON, hands the object to a reader and catches what
 * the small member helpers throw, so a half-filled record never gets out. Both sign-in answers
 * share ReadLoginInfo, which also converts the server's clock text through ParseDateTime. No state
 * is kept between calls.
 */
#include "game/net/HttpInfo.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>
#include <stdexcept>

namespace HttpInfo {
namespace {

using Json = nlohmann::json;

// Thrown inside this file only, turned into the reader's error text.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Json ParseObject(std::string_view text) {
    // The last argument turns parse exceptions off: malformed text comes back as a discarded
    // value, which is tested next.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) throw Refused("the answer is not JSON");
    if (!j.is_object()) throw Refused("the answer is not a JSON object");
    return j;
}

// The reference points into `obj` and is valid only while the parsed document lives.
const Json& Member(const Json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end()) throw Refused(std::string("the answer lacks \"") + name + "\"");
    return *it;
}

int32_t ReadInt(const Json& value, const char* name) {
    // A number written as 5.0 or 1e3 is floating point to the JSON library and is refused here.
    if (!value.is_number_integer()) throw Refused(std::string("\"") + name + "\" is not an integer");
    // Unsigned values are compared before any signed conversion: 18446744073709551615 read as
    // int64_t would become -1 and pass the range test. 2147483647 is accepted, 2147483648 is
    // refused.
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            throw Refused(std::string("\"") + name + "\" is outside 32 bits");
        return static_cast<int32_t>(v);
    }
    auto v = value.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw Refused(std::string("\"") + name + "\" is outside 32 bits");
    return static_cast<int32_t>(v);
}

int32_t Int(const Json& obj, const char* name) { return ReadInt(Member(obj, name), name); }

// A member the record carries but the game never reads: absent is 0, present must be an integer.
int32_t OptionalInt(const Json& obj, const char* name) {
    auto it = obj.find(name);
    // An explicit null counts as present, so it is refused and not read as 0.
    return it == obj.end() ? 0 : ReadInt(*it, name);
}

std::string Text(const Json& obj, const char* name) {
    const Json& v = Member(obj, name);
    if (!v.is_string()) throw Refused(std::string("\"") + name + "\" is not a text");
    return v.get<std::string>();
}

const Json& Object(const Json& obj, const char* name) {
    const Json& v = Member(obj, name);
    if (!v.is_object()) throw Refused(std::string("\"") + name + "\" is not an object");
    return v;
}

UserInfo::PassRewardInfo ReadPassReward(const Json& o) {
    UserInfo::PassRewardInfo r;
    r.Id = Int(o, "Id");
    r.This = Int(o, "This");
    r.Type = Int(o, "Type");
    r.Amount = Int(o, "Amount");
    r.Multiple = Int(o, "Multiple");
    // An absent "Need" keeps the record's own default; a present one must be true or false, not 0
    // or 1.
    if (auto it = o.find("Need"); it != o.end()) {
        if (!it->is_boolean()) throw Refused("\"Need\" is not a boolean");
        r.Need = it->get<bool>();
    }
    r.Next = Int(o, "Next");
    return r;
}

// An object, or null for none.
std::optional<UserInfo::WheelRewardInfo> ReadWheelReward(const Json& obj, const char* name) {
    const Json& o = Member(obj, name);
    // Only an explicit null means no reward; a missing member has already been refused by Member.
    if (o.is_null()) return std::nullopt;
    if (!o.is_object()) throw Refused(std::string("\"") + name + "\" is neither an object nor null");
    UserInfo::WheelRewardInfo r;
    r.Id = Int(o, "Id");
    r.This = Int(o, "This");
    r.Amount = Int(o, "Amount");
    r.Type = Int(o, "Type");
    r.Multiple = Int(o, "Multiple");
    r.Index = Int(o, "Index");
    return r;
}

// Reading stops at the first member that fails, so the reason names that one alone.
void ReadLoginInfo(const Json& j, LoginInfo& info) {
    info.Level = Int(j, "Level");
    info.Usd = Int(j, "Usd");
    info.Strength = Int(j, "Strength");
    info.Strength_ = Int(j, "Strength_");
    info.Milliseconds = Int(j, "Milliseconds");
    info.Milliseconds_ = Int(j, "Milliseconds_");
    info.DailyADStrength = Int(j, "DailyADStrength");
    info.AdvStrength = Int(j, "AdvStrength");
    info.DailyADSpin = Int(j, "DailyADSpin");
    info.GCount = Int(j, "GCount");
    info.Dayth = Int(j, "Dayth");
    info.Days = Int(j, "Days");
    info.LvRwd = ReadPassReward(Object(j, "LvRwd"));
    info.SpinRwd = ReadWheelReward(j, "SpinRwd");
    info.N1 = Int(j, "N1");
    info.NowTime = Text(j, "NowTime");
    std::optional<int64_t> now = ParseDateTime(info.NowTime);
    if (!now) throw Refused("\"NowTime\" is not a date and time");
    info.NowTimeMs = *now;
    info.SId = OptionalInt(j, "SId");
    info.SThis = OptionalInt(j, "SThis");
    info.SAmount = OptionalInt(j, "SAmount");
    info.SType = OptionalInt(j, "SType");
    info.SMultiple = OptionalInt(j, "SMultiple");
    info.SIndex = OptionalInt(j, "SIndex");
}

// Runs `read` on the parsed body; none, with the reason, when it refuses.
template <class T, class F> std::optional<T> Read(std::string_view json, std::string* error, F read) {
    try {
        T out;
        // The parsed temporary lives until this statement ends, which keeps the references the
        // reader takes into it valid.
        read(ParseObject(json), out);
        return out;
    } catch (const Refused& e) {
        // `error` is written on refusal only; after a success it keeps whatever the caller had in
        // it.
        if (error) *error = e.what();
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

// Accepts exactly `count` decimal digits, with no sign or blank. After a failure `out` may hold
// part of the number, so the result must be tested first.
bool Digits(std::string_view text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day comes last: January and February belong to
    // the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 makes the division round down below
    // zero: January of year 0 becomes year -1 and falls in era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year, from 0: 1 March gives 2 / 5 + 0 = 0, and 1 January gives
    // (153 * 10 + 2) / 5 + 0 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and the day within it 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

std::optional<int64_t> ParseDateTime(std::string_view t) {
    int y, mo, d, h, mi, s;
    // The order of the tests matters: the length of 19 is established before single characters are
    // indexed.
    if (!Digits(t, 0, 4, y) || t.size() < 19 || t[4] != '-' || !Digits(t, 5, 2, mo) || t[7] != '-' ||
        !Digits(t, 8, 2, d) || (t[10] != ' ' && t[10] != 'T') || !Digits(t, 11, 2, h) || t[13] != ':' ||
        !Digits(t, 14, 2, mi) || t[16] != ':' || !Digits(t, 17, 2, s))
        return std::nullopt;
    // February allows 29 days here, and the leap test refuses the rest: 2024-02-29 passes,
    // 2023-02-29 and 1900-02-29 do not.
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month range is tested first because the month indexes monthDays. A second of 60 is
    // refused.
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 ||
        s > 59)
        return std::nullopt;
    size_t at = 19;
    int ms = 0;
    if (at < t.size() && t[at] == '.') {
        size_t start = ++at;
        // The first fraction digit counts hundreds of milliseconds: ".5" gives 500 and ".1239"
        // gives 123. After three digits the scale is 0, so further digits are accepted but add
        // nothing.
        int scale = 100;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            ms += (t[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    int offsetMinutes = 0;
    if (at < t.size() && t[at] == 'Z') {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        int oh, om;
        // The colon is required, so "+0530" is refused; the bound is tested before the colon is
        // read.
        if (!Digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' || !Digits(t, at + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        // Minutes ahead of UTC, subtracted at the end: 12:00:00+02:00 gives 120 and counts as
        // 10:00:00 UTC.
        offsetMinutes = (t[at] == '-' ? -1 : 1) * (oh * 60 + om);
        at += 6;
    }
    // Anything left over refuses the text, even a trailing blank.
    if (at != t.size()) return std::nullopt;
    int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // `days` is 64-bit, which carries the large products in 64 bits. 1970-01-02 00:00:01 gives
    // 1440 * 60000 + 1000 = 86401000.
    return ((days * 24 + h) * 60 + mi - offsetMinutes) * 60000 + s * 1000 + ms;
}

std::optional<LoginInfo> LoginInfo::Parse(std::string_view json, std::string* error) {
    return Read<LoginInfo>(json, error, [](const Json& j, LoginInfo& out) { ReadLoginInfo(j, out); });
}

std::optional<RegisterInfo> RegisterInfo::Parse(std::string_view json, std::string* error) {
    return Read<RegisterInfo>(json, error, [](const Json& j, RegisterInfo& out) {
        ReadLoginInfo(j, out);
        out.Token = Text(j, "Token");
        // Splits at the first full stop, so later ones stay in the login token: "42.ab.cd" gives
        // the id "42" and the token "ab.cd".
        size_t dot = out.Token.find('.');
        if (dot == std::string::npos) throw Refused("\"Token\" has no full stop");
        out.UserId = out.Token.substr(0, dot);
        out.UserToken = out.Token.substr(dot + 1);
        if (out.UserId.empty() || out.UserToken.empty())
            throw Refused("\"Token\" lacks the user id or the login token");
    });
}

std::optional<StrengthAnswer> StrengthAnswer::Parse(std::string_view json, bool withDailyADStrength,
                                                    std::string* error) {
    return Read<StrengthAnswer>(json, error, [withDailyADStrength](const Json& j, StrengthAnswer& out) {
        out.Strength = Int(j, "Strength");
        out.Milliseconds = Int(j, "Milliseconds");
        // A successful parse with the flag set guarantees a value here, so such a caller may
        // dereference it.
        if (withDailyADStrength) out.DailyADStrength = Int(j, "DailyADStrength");
    });
}

std::optional<RewardAnswer> RewardAnswer::Parse(std::string_view json, std::string* error) {
    return Read<RewardAnswer>(json, error,
                              [](const Json& j, RewardAnswer& out) { out.Rwd = ReadPassReward(Object(j, "Rwd")); });
}

std::optional<SpinAnswer> SpinAnswer::Parse(std::string_view json, std::string* error) {
    return Read<SpinAnswer>(json, error, [](const Json& j, SpinAnswer& out) {
        out.Rwd = ReadWheelReward(j, "Rwd");
        out.Milliseconds = Int(j, "Milliseconds");
    });
}

std::optional<WithDrawAnswer> WithDrawAnswer::Parse(std::string_view json, std::string* error) {
    return Read<WithDrawAnswer>(json, error, [](const Json& j, WithDrawAnswer& out) {
        out.Usd = Int(j, "Usd");
        out.GCount = Int(j, "GCount");
    });
}

} // namespace HttpInfo
