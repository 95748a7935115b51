// The JSON records of the server's sign-in answers, and the readers of every answer the client
// takes members from. A reader takes the body text alone (it is also a fuzz entry point) and yields
// a whole record or none, with the reason: a member of another type, an integer outside 32 bits, a
// date-time that does not parse, and, except in the sign-in's account record (where a member the
// answer lacks leaves its field 0), a missing member.
#pragma once

#include "game/net/UserInfo.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace HttpInfo {

// The account as the login answer sends it (members in this order).
struct LoginInfo {
    int32_t Level = 0, Usd = 0, Strength = 0, Strength_ = 0, Milliseconds = 0, Milliseconds_ = 0;
    int32_t DailyADStrength = 0, AdvStrength = 0, DailyADSpin = 0, GCount = 0, Dayth = 0, Days = 0;
    UserInfo::PassRewardInfo LvRwd;
    std::optional<UserInfo::WheelRewardInfo> SpinRwd; // null in the answer: no pending wheel reward
    int32_t N1 = 0;
    std::string NowTime;   // empty when the answer has none
    int64_t NowTimeMs = 0; // NowTime read as ms since 1970 (UTC unless the text names an offset); 0 without it
    // Carried by the record, not used.
    int32_t SId = 0, SThis = 0, SAmount = 0, SType = 0, SMultiple = 0, SIndex = 0;

    static std::optional<LoginInfo> Parse(std::string_view json, std::string* error = nullptr);
};

// The register answer: the account and "Token", the user id and the login token joined by a full stop.
struct RegisterInfo : LoginInfo {
    std::string Token;
    std::string UserId;    // Token before its first full stop
    std::string UserToken; // Token after it

    static std::optional<RegisterInfo> Parse(std::string_view json, std::string* error = nullptr);
};

// The answers to gonext and strength/adv.
struct StrengthAnswer {
    int32_t Strength = 0;
    int32_t Milliseconds = 0;
    std::optional<int32_t> DailyADStrength; // read for strength/adv only
    static std::optional<StrengthAnswer> Parse(std::string_view json, bool withDailyADStrength,
                                               std::string* error = nullptr);
};
// The answer to reward: the next pending level reward.
struct RewardAnswer {
    UserInfo::PassRewardInfo Rwd;
    static std::optional<RewardAnswer> Parse(std::string_view json, std::string* error = nullptr);
};
// The answer to spin: the next pending wheel reward (none when null) and the energy countdown.
struct SpinAnswer {
    std::optional<UserInfo::WheelRewardInfo> Rwd;
    int32_t Milliseconds = 0;
    static std::optional<SpinAnswer> Parse(std::string_view json, std::string* error = nullptr);
};
// The answer to a withdrawal.
struct WithDrawAnswer {
    int32_t Usd = 0;
    int32_t GCount = 0;
    static std::optional<WithDrawAnswer> Parse(std::string_view json, std::string* error = nullptr);
};

// A server date-time (any form DateTimeText reads, with a date) as ms since 1970, UTC unless the
// text names its zone. None for anything else.
std::optional<int64_t> ParseDateTime(std::string_view text);

} // namespace HttpInfo
