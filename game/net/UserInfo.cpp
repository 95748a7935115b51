/*
 * Splits the account into two stores: identity, coins and flags are read from and written to the
 * preference store on every call, while the server's values live in static members until the next
 * sign-in answer or Reset. Both sign-in paths parse the whole answer first and then hand it to
 * ParseUserInfo, which copies it over, picks the clock and wakes the energy countdown.
 * Registration also stores the id and token, and does so before that hand-over.
 */
#include "game/net/UserInfo.h"

#include "engine/core/Clock.h"
#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/io/Prefs.h"
#include "game/net/HttpInfo.h"
#include "game/platform/AdController.h"
#include "game/rewards/StrengthController.h"

int64_t UserInfo::CurTime = engine::Clock::NowMs();
UserInfo::PassRewardInfo UserInfo::passRewardInfo;
// Starts as a zeroed record, not as none, so a test for "no pending reward" is false until an
// answer says otherwise.
std::optional<UserInfo::WheelRewardInfo> UserInfo::wheelRewardInfo = UserInfo::WheelRewardInfo{};

std::string UserInfo::UserId() { return engine::PlayerPrefs::GetString("UserId"); }
void UserInfo::SetUserId(const std::string& value) { engine::PlayerPrefs::SetString("UserId", value); }
std::string UserInfo::UserToken() { return engine::PlayerPrefs::GetString("UserToken"); }
void UserInfo::SetUserToken(const std::string& value) { engine::PlayerPrefs::SetString("UserToken", value); }
std::string UserInfo::InstallId() {
    std::string id = engine::PlayerPrefs::GetString("InstallId");
    // An empty value (first run) or one of the wrong shape is replaced; 16 random bytes give
    // exactly the 32 hex digits tested here.
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
        id = engine::crypto::HexEncode(engine::crypto::RandomBytes(16));
        engine::PlayerPrefs::SetString("InstallId", id);
    }
    return id;
}
std::string UserInfo::EmailAccount() { return engine::PlayerPrefs::GetString("EmailAccount"); }
void UserInfo::SetEmailAccount(const std::string& value) { engine::PlayerPrefs::SetString("EmailAccount", value); }
int32_t UserInfo::Coins() { return engine::PlayerPrefs::GetInt("Coins", 2000); }
void UserInfo::SetCoins(int32_t value) { engine::PlayerPrefs::SetInt("Coins", value); }
bool UserInfo::IsGuideWithDraw() { return engine::PlayerPrefs::GetInt("IsGuideWithDraw", 0) == 1; }
void UserInfo::SetIsGuideWithDraw(bool value) { engine::PlayerPrefs::SetInt("IsGuideWithDraw", value ? 1 : 0); }
bool UserInfo::IsRated() { return engine::PlayerPrefs::GetInt("IsRated", 0) == 1; }
void UserInfo::SetIsRated(bool value) { engine::PlayerPrefs::SetInt("IsRated", value ? 1 : 0); }

// With ts = 1000000 set when the device clock read 500000, a call at 503000 returns 1003000.
int64_t UserInfo::Ts() {
    if (ts == 0) return 0;
    return ts + (engine::Clock::NowMs() - tsDateTime);
}

void UserInfo::SetTs(int64_t value) {
    ts = value;
    tsDateTime = engine::Clock::NowMs();
}

bool UserInfo::RegistSuccess(const std::string& jsonData, std::string* error) {
    std::optional<HttpInfo::RegisterInfo> info = HttpInfo::RegisterInfo::Parse(jsonData, error);
    if (!info) return false;
    // Must precede ParseUserInfo, which reads the stored id back for the ad controller.
    SetUserId(info->UserId);
    SetUserToken(info->UserToken);
    ParseUserInfo(*info);
    return true;
}

bool UserInfo::LoginSuccess(const std::string& jsonData, std::string* error) {
    std::optional<HttpInfo::LoginInfo> info = HttpInfo::LoginInfo::Parse(jsonData, error);
    if (!info) return false;
    ParseUserInfo(*info);
    return true;
}

void UserInfo::ParseUserInfo(const HttpInfo::LoginInfo& info) {
    CurLevel = info.Level;
    Usd = info.Usd;
    Strength = info.Strength;
    MaxStrength = info.Strength_;
    LeftRecoverStrengthMilliseconds = info.Milliseconds;
    RecoverStrengthMilliseconds = info.Milliseconds_;
    DailyADStrength = info.DailyADStrength;
    AdvStrength = info.AdvStrength;
    DailyADSpin = info.DailyADSpin;
    LoginDay = info.Dayth;
    TotalDay = info.Days;
    GCount = info.GCount;
    passRewardInfo = info.LvRwd;
    wheelRewardInfo = info.SpinRwd;
    N1 = info.N1;

    // Without "NowTime" the server's clock is the one the time service gave.
    CurTime = !info.NowTime.empty() ? info.NowTimeMs : Ts() != 0 ? Ts() : engine::Clock::NowMs();

    // Comes after the assignments so that the countdown works from the new energy values and
    // CurTime.
    StrengthController* strength = StrengthController::Instance();
    strength->updateCurTime = true;
    strength->CheckAddStrength();

    AdController::SetUserIdentifier(UserId());
}

void UserInfo::Reset() {
    // Zero makes Ts() return 0, so a sign-in without "NowTime" falls back to the device clock
    // until SetTs is called again.
    ts = 0;
    tsDateTime = 0;
    CurLevel = N1 = Usd = Strength = MaxStrength = 0;
    LeftRecoverStrengthMilliseconds = 0;
    RecoverStrengthMilliseconds = 0;
    DailyADStrength = AdvStrength = DailyADSpin = LoginDay = TotalDay = GCount = 0;
    passRewardInfo = {};
    wheelRewardInfo = WheelRewardInfo{};
    CurTime = engine::Clock::NowMs();
}
