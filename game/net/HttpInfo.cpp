/*
 * Turns the JSON bodies of server answers into typed records, or into a reason why a body was
 * refused. Each Parse hands a small lambda to Read, which parses the body, lets the lambda fill a
 * fresh record through the member readers, and catches what they throw. The readers signal a bad
 * member with Refused, so no error codes pass between them. Two degrees of strictness run side by
 * side: the account record of a sign-in tolerates absent members, while the answers to single
 * requests mostly require theirs.
 */
#include "game/net/HttpInfo.h"

#include "game/foundation/DateTimeText.h"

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

// The last argument switches off the parser's exceptions, so malformed text comes back as a
// discarded value and gets its own message. Valid JSON with another top level, such as [] or 5, is
// refused as well.
Json ParseObject(std::string_view text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) throw Refused("the answer is not JSON");
    if (!j.is_object()) throw Refused("the answer is not a JSON object");
    return j;
}

// The result refers into obj, so the parsed document must outlive it.
const Json& Member(const Json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end()) throw Refused(std::string("the answer lacks \"") + name + "\"");
    return *it;
}

// A number written with a fraction, even 1.0, is not an integer here and is refused.
int32_t ReadInt(const Json& value, const char* name) {
    if (!value.is_number_integer()) throw Refused(std::string("\"") + name + "\" is not an integer");
    // Values above the signed 64-bit range are stored as unsigned, so they are checked in that
    // type. Read as int64_t, 18446744073709551615 would turn into -1 and pass the range check
    // below.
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
    // Absent and null differ: an absent member gives 0, while a null one goes to ReadInt and is
    // refused.
    auto it = obj.find(name);
    return it == obj.end() ? 0 : ReadInt(*it, name);
}

// An empty text is accepted; callers that need content check for it themselves.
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

// How a record's integer members are read: each one required (the answers to a request), or
// absent as 0 (the account record of a sign-in).
using IntReader = int32_t (*)(const Json&, const char*);

// The reader passed as get decides whether the integers are required. Without one they are, as in
// RewardAnswer; the sign-in passes OptionalInt, so even an empty object gives a record.
UserInfo::PassRewardInfo ReadPassReward(const Json& o, IntReader get = Int) {
    UserInfo::PassRewardInfo r;
    r.Id = get(o, "Id");
    r.This = get(o, "This");
    r.Type = get(o, "Type");
    r.Amount = get(o, "Amount");
    r.Multiple = get(o, "Multiple");
    // "Need" may be absent whichever reader is used, and the field then keeps its default; a
    // present value must be true or false, not 0 or 1.
    if (auto it = o.find("Need"); it != o.end()) {
        if (!it->is_boolean()) throw Refused("\"Need\" is not a boolean");
        r.Need = it->get<bool>();
    }
    r.Next = get(o, "Next");
    return r;
}

UserInfo::WheelRewardInfo ReadWheelFields(const Json& o, IntReader get) {
    UserInfo::WheelRewardInfo r;
    r.Id = get(o, "Id");
    r.This = get(o, "This");
    r.Amount = get(o, "Amount");
    r.Type = get(o, "Type");
    r.Multiple = get(o, "Multiple");
    r.Index = get(o, "Index");
    return r;
}

// An object, or null for none.
std::optional<UserInfo::WheelRewardInfo> ReadWheelReward(const Json& obj, const char* name) {
    // The member itself is required: null says there is no reward, whereas leaving it out refuses
    // the answer.
    const Json& o = Member(obj, name);
    if (o.is_null()) return std::nullopt;
    if (!o.is_object()) throw Refused(std::string("\"") + name + "\" is neither an object nor null");
    return ReadWheelFields(o, Int);
}

// A nested record of the account: absent is an empty record; present, an object (or null for the
// wheel's "no pending reward").
const Json& OptionalObject(const Json& obj, const char* name) {
    // Static because a reference to it is returned and has to stay valid after the call.
    static const Json empty = Json::object();
    auto it = obj.find(name);
    if (it == obj.end()) return empty;
    if (!it->is_object()) throw Refused(std::string("\"") + name + "\" is not an object");
    return *it;
}

// The account record. A member it lacks leaves its field 0 (or empty): servers of other versions
// send fewer members, and the sign-in must not stall on one the game hardly reads. A member that is
// present must still have its type.
void ReadLoginInfo(const Json& j, LoginInfo& info) {
    info.Level = OptionalInt(j, "Level");
    info.Usd = OptionalInt(j, "Usd");
    info.Strength = OptionalInt(j, "Strength");
    info.Strength_ = OptionalInt(j, "Strength_");
    info.Milliseconds = OptionalInt(j, "Milliseconds");
    info.Milliseconds_ = OptionalInt(j, "Milliseconds_");
    info.DailyADStrength = OptionalInt(j, "DailyADStrength");
    info.AdvStrength = OptionalInt(j, "AdvStrength");
    info.DailyADSpin = OptionalInt(j, "DailyADSpin");
    info.GCount = OptionalInt(j, "GCount");
    info.Dayth = OptionalInt(j, "Dayth");
    info.Days = OptionalInt(j, "Days");
    info.LvRwd = ReadPassReward(OptionalObject(j, "LvRwd"), OptionalInt);
    // Null has to be caught before OptionalObject, which refuses it. Null gives no reward, while
    // an absent member gives a present record whose integers are all 0.
    if (auto it = j.find("SpinRwd"); it != j.end() && it->is_null())
        info.SpinRwd = std::nullopt;
    else
        info.SpinRwd = ReadWheelFields(OptionalObject(j, "SpinRwd"), OptionalInt);
    info.N1 = OptionalInt(j, "N1");
    // The text and its milliseconds are set together or not at all. When the member is absent both
    // keep their defaults, so NowTimeMs then says nothing about the server's clock.
    if (j.contains("NowTime")) {
        info.NowTime = Text(j, "NowTime");
        std::optional<int64_t> now = ParseDateTime(info.NowTime);
        if (!now) throw Refused("\"NowTime\" is not a date and time");
        info.NowTimeMs = *now;
    }
    info.SId = OptionalInt(j, "SId");
    info.SThis = OptionalInt(j, "SThis");
    info.SAmount = OptionalInt(j, "SAmount");
    info.SType = OptionalInt(j, "SType");
    info.SMultiple = OptionalInt(j, "SMultiple");
    info.SIndex = OptionalInt(j, "SIndex");
}

// Runs `read` on the parsed body; none, with the reason, when it refuses.
template <class T, class F> std::optional<T> Read(std::string_view json, std::string* error, F read) {
    // The record is built locally and returned only when read finishes, so a refusal halfway never
    // hands out a half-filled one. The parsed document is a temporary that lives until read
    // returns, which keeps the references from Member and Object valid inside it. The error text
    // is written only on failure, and error may be null.
    try {
        T out;
        read(ParseObject(json), out);
        return out;
    } catch (const Refused& e) {
        if (error) *error = e.what();
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

} // namespace

// The date part is required, so a bare time of day gives none. A text without an offset is taken
// as UTC.
std::optional<int64_t> ParseDateTime(std::string_view text) {
    std::optional<DateTimeText::Parsed> parsed = DateTimeText::Parse(text);
    if (!parsed || !parsed->hasDate) return std::nullopt;
    return DateTimeText::ToUnixMs(parsed->fields, parsed->utcOffsetMinutes.value_or(0));
}

std::optional<LoginInfo> LoginInfo::Parse(std::string_view json, std::string* error) {
    return Read<LoginInfo>(json, error, [](const Json& j, LoginInfo& out) { ReadLoginInfo(j, out); });
}

std::optional<RegisterInfo> RegisterInfo::Parse(std::string_view json, std::string* error) {
    return Read<RegisterInfo>(json, error, [](const Json& j, RegisterInfo& out) {
        // The shared account members are read as leniently as at sign-in; only the token, without
        // which there is no user id, is required.
        ReadLoginInfo(j, out);
        out.Token = Text(j, "Token");
        // The split is at the first full stop, so later ones stay in the login token: "12.ab.cd"
        // gives user id "12" and token "ab.cd". Both ".ab" and "12." are refused below because one
        // half is empty.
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
        // Without the flag the member is not looked at, so the field keeps its default even if the
        // body carries one.
        if (withDailyADStrength) out.DailyADStrength = Int(j, "DailyADStrength");
    });
}

std::optional<RewardAnswer> RewardAnswer::Parse(std::string_view json, std::string* error) {
    return Read<RewardAnswer>(json, error,
                              [](const Json& j, RewardAnswer& out) { out.Rwd = ReadPassReward(Object(j, "Rwd")); });
}

// A null "Rwd" is a valid answer and leaves the reward empty; "Milliseconds" is required either
// way.
std::optional<SpinAnswer> SpinAnswer::Parse(std::string_view json, std::string* error) {
    return Read<SpinAnswer>(json, error, [](const Json& j, SpinAnswer& out) {
        out.Rwd = ReadWheelReward(j, "Rwd");
        out.Milliseconds = Int(j, "Milliseconds");
    });
}

std::optional<WithDrawAnswer> WithDrawAnswer::Parse(std::string_view json, std::string* error) {
    // Both values are required, so an answer lacking one is refused instead of being read as a
    // balance of 0.
    return Read<WithDrawAnswer>(json, error, [](const Json& j, WithDrawAnswer& out) {
        out.Usd = Int(j, "Usd");
        out.GCount = Int(j, "GCount");
    });
}

} // namespace HttpInfo
