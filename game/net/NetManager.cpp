#include "game/net/NetManager.h"

#include "engine/core/Prefab.h"
#include "game/foundation/Dbg.h"
#include "game/net/HttpInfo.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"
#include "game/rewards/StrengthController.h"
#include "game/screens/NetErrorWindow.h"
#include "game/ui/UIManager.h"
#include "trayfall/BuildSettings.h"

std::string NetManager::GameUrl::rootUrl;
std::string NetManager::GameUrl::timeUrl;
std::string NetManager::GameUrl::loadNativeAdUnit, NetManager::GameUrl::regist, NetManager::GameUrl::login,
    NetManager::GameUrl::costStrength, NetManager::GameUrl::wheel, NetManager::GameUrl::queryStrength,
    NetManager::GameUrl::watchVideoEarnStrength, NetManager::GameUrl::passMission, NetManager::GameUrl::withdraw,
    NetManager::GameUrl::interstitial, NetManager::GameUrl::unixTime;

namespace {
std::string WithoutTrailingSlash(std::string origin) {
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}
// The URLs from the build settings, unless the program built them from its options first.
void EnsureUrls() {
    if (NetManager::GameUrl::regist.empty())
        NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
}
} // namespace

void NetManager::GameUrl::Build(const std::string& serverOrigin, const std::string& timeServiceOrigin) {
    rootUrl = WithoutTrailingSlash(serverOrigin);
    timeUrl = WithoutTrailingSlash(timeServiceOrigin);
    loadNativeAdUnit = rootUrl + "/adbox/v1/load";
    regist = rootUrl + gameUrl + "/register";
    login = rootUrl + gameUrl + "/login";
    costStrength = rootUrl + gameUrl + "/gonext";
    wheel = rootUrl + gameUrl + "/spin";
    queryStrength = rootUrl + gameUrl + "/strength";
    watchVideoEarnStrength = rootUrl + gameUrl + "/strength/adv";
    passMission = rootUrl + gameUrl + "/reward";
    withdraw = rootUrl + gameUrl + "/goods/20";
    interstitial = rootUrl + gameUrl + "/adi";
    unixTime = timeUrl + "/ctime";
}

std::shared_ptr<HttpTask> NetManager::DoPost(const std::string& url, HttpTask::Callback callback, bool encrypt) {
    return std::make_shared<HttpTask>(url, std::move(callback), encrypt);
}

void NetManager::AddCommonFields(HttpTask& task) {
    task.AddField("Ver", PlatformController::GetVersionName());
    task.AddField("Token", UserInfo::UserToken());
    task.AddField("Ts", UserInfo::Ts());
}

void NetManager::ShowLoading() { UIFrameWork::UIManager::Instance()->ShowWindow("NetLoadingWindow"); }
void NetManager::HideLoading() { UIFrameWork::UIManager::Instance()->HideWindow("NetLoadingWindow"); }

void NetManager::ShowError(const Action& errorCallback) {
    HideLoading();
    NetErrorWindow::OnConfirm = errorCallback;
    UIFrameWork::UIManager::Instance()->ShowWindow("NetErrorWindow");
}

void NetManager::Refuse(const char* operation, const std::string& reason, const Action& errorCallback) {
    Dbg::LogError(std::string("NetManager::") + operation + "(): the answer was refused: " + reason);
    ShowError(errorCallback);
}

// ---- the operations --------------------------------------------------------------------------

void NetManager::GetUnixTime(HttpTask::Callback callback) {
    EnsureUrls();
    // No fields: a POST without a body, not enciphered.
    DoPost(GameUrl::unixTime, std::move(callback), false)->Send();
}

void NetManager::Regist(Action successCallback, Action errorCallback) {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::regist,
        [successCallback, errorCallback](HttpTask& t) {
            if (t.StatusCode() != 200) return ShowError(errorCallback);
            HideLoading();
            std::string error;
            if (!UserInfo::RegistSuccess(t.DataAsText(), &error)) return Refuse("Regist", error, errorCallback);
            if (successCallback) successCallback();
        },
        true);
    int32_t n1 = PlayerData::InstallVersion.Value() > 1 ? AnalysisController::UserType : 1;
    task->AddField("N1", n1);
    task->AddField("Ver", PlatformController::GetVersionName());
    task->AddField("Ts", UserInfo::Ts());
    task->AddField("Cc", PlatformController::Country());
    ShowLoading();
    task->Send();
}

void NetManager::Login(Action successCallback, Action errorCallback) {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::login,
        [successCallback, errorCallback](HttpTask& t) {
            if (t.StatusCode() != 200) return ShowError(errorCallback);
            HideLoading();
            std::string error;
            if (!UserInfo::LoginSuccess(t.DataAsText(), &error)) return Refuse("Login", error, errorCallback);
            if (successCallback) successCallback();
        },
        true);
    AddCommonFields(*task);
    ShowLoading();
    task->Send();
}

void NetManager::CostStrength(Action successCallback, Action errorCallback) {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::costStrength,
        [successCallback, errorCallback](HttpTask& t) {
            if (t.StatusCode() != 200) return ShowError(errorCallback);
            HideLoading();
            std::string error;
            auto answer = HttpInfo::StrengthAnswer::Parse(t.DataAsText(), false, &error);
            if (!answer) return Refuse("CostStrength", error, errorCallback);
            UserInfo::Strength = answer->Strength;
            UserInfo::LeftRecoverStrengthMilliseconds = answer->Milliseconds;
            StrengthController::Instance()->CheckAddStrength();
            if (successCallback) successCallback();
        },
        true);
    AddCommonFields(*task);
    task->AddField("RewardId", UserInfo::passRewardInfo.Id);
    ShowLoading();
    task->Send();
}

void NetManager::QueryStrength() {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::queryStrength,
        [](HttpTask& t) {
            if (t.StatusCode() != 200) Dbg::LogError("Network error!");
        },
        true);
    AddCommonFields(*task);
    task->Send();
}

void NetManager::WatchVideoAddStrength(Action successCallback, Action errorCallback) {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::watchVideoEarnStrength,
        [successCallback, errorCallback](HttpTask& t) {
            if (t.StatusCode() != 200) {
                ShowError(errorCallback);
                return Dbg::LogError("Network error!");
            }
            HideLoading();
            std::string error;
            auto answer = HttpInfo::StrengthAnswer::Parse(t.DataAsText(), true, &error);
            if (!answer) return Refuse("WatchVideoAddStrength", error, errorCallback);
            UserInfo::Strength = answer->Strength;
            UserInfo::LeftRecoverStrengthMilliseconds = answer->Milliseconds;
            UserInfo::DailyADStrength = *answer->DailyADStrength;
            StrengthController::Instance()->CheckAddStrength();
            if (successCallback) successCallback();
        },
        true);
    AddCommonFields(*task);
    task->AddField("Avth", UserInfo::DailyADStrength);
    ShowLoading();
    task->Send();
}

void NetManager::PassMission(Action successCallback, Action errorCallback, int32_t mission) {
    EnsureUrls();
    // Whether the pending reward belongs to the level reported is decided when the report is made.
    bool rewardIsForMission = mission == UserInfo::passRewardInfo.This;
    auto task = DoPost(
        GameUrl::passMission,
        [successCallback, errorCallback, rewardIsForMission](HttpTask& t) {
            if (t.StatusCode() != 200) {
                ShowError(errorCallback);
                return Dbg::LogError("Network error!");
            }
            HideLoading();
            std::string error;
            auto answer = HttpInfo::RewardAnswer::Parse(t.DataAsText(), &error);
            if (!answer) return Refuse("PassMission", error, errorCallback);
            if (rewardIsForMission) {
                const UserInfo::PassRewardInfo& reward = UserInfo::passRewardInfo;
                switch (reward.Type) {
                case 4: UserInfo::Strength += reward.Amount; break;
                case 2: UserInfo::Usd += reward.Amount; break;
                case 1: UserInfo::SetCoins(UserInfo::Coins() + reward.Amount); break;
                default: break;
                }
            }
            UserInfo::CurLevel += 1;
            if (successCallback) successCallback();
            UserInfo::passRewardInfo = answer->Rwd;
        },
        true);
    AddCommonFields(*task);
    task->AddField("RewardId", UserInfo::passRewardInfo.Id);
    task->AddField("Mutiple", UserInfo::passRewardInfo.Multiple);
    ShowLoading();
    task->Send();
}

void NetManager::WithDraw(Action callback, Action errorCallback, const std::string& account, const std::string& email,
                          const std::string& name, std::optional<std::string> accountCom) {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::withdraw,
        [callback, errorCallback](HttpTask& t) {
            if (t.StatusCode() != 200) {
                ShowError(errorCallback);
                return Dbg::LogError("Network error!");
            }
            HideLoading();
            std::string error;
            auto answer = HttpInfo::WithDrawAnswer::Parse(t.DataAsText(), &error);
            if (!answer) return Refuse("WithDraw", error, errorCallback);
            if (callback) callback();
            UserInfo::Usd = answer->Usd;
            UserInfo::GCount = answer->GCount;
        },
        true);
    AddCommonFields(*task);
    task->AddField("GCount", UserInfo::GCount);
    task->AddField("Account", account);
    task->AddField("AccountName", name);
    task->AddField("Email", email);
    if (accountCom) task->AddField("AccountCom", *accountCom);
    ShowLoading();
    task->Send();
}

void NetManager::InterstitialCompleted() {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::interstitial,
        [](HttpTask& t) {
            if (t.StatusCode() != 200) Dbg::LogError("Network error!");
        },
        true);
    AddCommonFields(*task);
    task->Send();
}

void NetManager::ClaimWheelReward(Action successCallback, Action errorCallback) {
    EnsureUrls();
    auto task = DoPost(
        GameUrl::wheel,
        [successCallback, errorCallback](HttpTask& t) {
            if (t.StatusCode() != 200) {
                ShowError(errorCallback);
                return Dbg::LogError("Network error!");
            }
            HideLoading();
            std::string error;
            auto answer = HttpInfo::SpinAnswer::Parse(t.DataAsText(), &error);
            if (!answer) return Refuse("ClaimWheelReward", error, errorCallback);
            // The wheel screen copies the pending reward in the success callback: the next one
            // replaces it only afterwards.
            if (successCallback) successCallback();
            if (answer->Rwd) {
                if (!UserInfo::wheelRewardInfo) UserInfo::wheelRewardInfo = UserInfo::WheelRewardInfo{};
                *UserInfo::wheelRewardInfo = *answer->Rwd;
            } else {
                UserInfo::wheelRewardInfo.reset();
            }
            UserInfo::LeftRecoverStrengthMilliseconds = answer->Milliseconds;
            StrengthController::Instance()->CheckAddStrength();
        },
        true);
    AddCommonFields(*task);
    task->AddField("RewardId", UserInfo::wheelRewardInfo ? UserInfo::wheelRewardInfo->Id : 0);
    ShowLoading();
    task->Send();
}

TRAYFALL_COMPONENT(NetManager) {}
