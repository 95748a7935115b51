// The player's server account as the game knows it: the stored identity (user id and login token)
// and a few flags in the preference store, the server clock, and the account values the server sends
// at sign-in and after each request. The server client (NetManager) writes it; screens and the energy
// countdown read it. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace HttpInfo {
struct LoginInfo;
}

class UserInfo {
public:
    // The pending level reward: what the pass of account level `This` pays.
    struct PassRewardInfo {
        int32_t Id = 0;       // sent back as "RewardId"
        int32_t This = 0;     // the account level whose pass earns it
        int32_t Type = 0;     // 1 coins, 2 cash, 4 energy
        int32_t Amount = 0;
        int32_t Multiple = 0; // sent back as "Mutiple"
        bool Need = false;    // sent by the server; not read
        int32_t Next = 0;     // the account level of the next cash reward
        bool operator==(const PassRewardInfo&) const = default;
    };
    // The pending wheel reward: what the next spin lands on.
    struct WheelRewardInfo {
        int32_t Id = 0;
        int32_t This = 0;
        int32_t Amount = 0;
        int32_t Type = 0;
        int32_t Multiple = 0;
        int32_t Index = 0; // the sector the spin stops on
        WheelRewardInfo Clone() const { return *this; }
        bool operator==(const WheelRewardInfo&) const = default;
    };

    // ---- persisted, straight through the preference store ----
    static std::string UserId();
    static void SetUserId(const std::string& value);
    // Sent as "Token" in every request but registration; empty: this device has no account yet.
    static std::string UserToken();
    static void SetUserToken(const std::string& value);
    // This install's id: 32 lower-case hex characters from the secure random source, made on first
    // use and kept under "InstallId". Registration sends it, so that a registration sent again
    // (its answer lost) finds the account the first one made.
    static std::string InstallId();
    static std::string EmailAccount();
    static void SetEmailAccount(const std::string& value);
    static int32_t Coins(); // default 2000
    static void SetCoins(int32_t value);
    static bool IsGuideWithDraw();
    static void SetIsGuideWithDraw(bool value);
    // True only when the stored integer is exactly 1.
    static bool IsRated();
    static void SetIsRated(bool value);

    // ---- run-time values, refreshed at every sign-in ----
    static inline int64_t ts = 0;         // server time in ms when it was received
    static inline int64_t tsDateTime = 0; // the device clock (ms since 1970) when ts was set
    static inline int32_t CurLevel = 0;
    static inline int32_t N1 = 0;
    static inline int32_t Usd = 0; // US cents
    static inline int32_t Strength = 0;
    static inline int32_t MaxStrength = 0;
    static inline double LeftRecoverStrengthMilliseconds = 0;
    static inline int64_t RecoverStrengthMilliseconds = 0;
    static inline int32_t DailyADStrength = 0;
    static inline int32_t AdvStrength = 0;
    static inline int32_t DailyADSpin = 0;
    static inline int32_t LoginDay = 0;
    static inline int32_t TotalDay = 0;
    static inline int32_t GCount = 0;
    static PassRewardInfo passRewardInfo;
    static std::optional<WheelRewardInfo> wheelRewardInfo; // none: no pending wheel reward
    // The server's clock (ms since 1970) as sent at sign-in, advanced by real frame time afterwards.
    static int64_t CurTime;

    // The server clock now: 0 while ts is 0, else ts plus the whole milliseconds the device clock has
    // advanced since it was set.
    static int64_t Ts();
    static void SetTs(int64_t value);

    // The sign-in answers. Each parses the whole record first and changes nothing unless it is
    // complete and well-formed (a register "Token" needs its full stop); false, with the reason
    // in `error`, otherwise.
    static bool RegistSuccess(const std::string& jsonData, std::string* error = nullptr);
    static bool LoginSuccess(const std::string& jsonData, std::string* error = nullptr);
    static void ParseUserInfo(const HttpInfo::LoginInfo& info);

    // Back to the start-up values (a new run); the stored identity stays.
    static void Reset();
};
