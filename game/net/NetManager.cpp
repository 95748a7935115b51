#include "game/net/NetManager.h"

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/net/WebRequest.h"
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

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

std::string NetManager::GameUrl::rootUrl;
std::string NetManager::GameUrl::timeUrl;
std::string NetManager::GameUrl::loadNativeAdUnit, NetManager::GameUrl::regist, NetManager::GameUrl::login,
    NetManager::GameUrl::costStrength, NetManager::GameUrl::wheel, NetManager::GameUrl::queryStrength,
    NetManager::GameUrl::watchVideoEarnStrength, NetManager::GameUrl::passMission, NetManager::GameUrl::withdraw,
    NetManager::GameUrl::interstitial, NetManager::GameUrl::unixTime;

namespace {
std::string WithoutTrailingSlash(std::string origin) {
    while (!origin.empty() && origin.back() == '/')
        origin.pop_back();
    return origin;
}
// The URLs from the build settings, unless the program built them from its options first.
void EnsureUrls() {
    if (NetManager::GameUrl::regist.empty())
        NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
}
} // namespace

// May be called again to change servers: each task holds its own copy of its URL, so requests
// already made keep the old one.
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

// Only creates the task; the caller adds the fields and calls Send.
std::shared_ptr<HttpTask> NetManager::DoPost(const std::string& url, HttpTask::Callback callback, bool encrypt) {
    return std::make_shared<HttpTask>(url, std::move(callback), encrypt);
}

NetManager::Fields NetManager::Common(Fields more) {
    Fields fields = {
        {"Ver", PlatformController::GetVersionName()}, {"Token", UserInfo::UserToken()}, {"Ts", UserInfo::Ts()}};
    fields.insert(fields.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return fields;
}

void NetManager::ShowLoading() {
    UIFrameWork::UIManager::Instance()->ShowWindow("NetLoadingWindow");
}
void NetManager::HideLoading() {
    UIFrameWork::UIManager::Instance()->HideWindow("NetLoadingWindow");
}

void NetManager::ShowError(const Request& request) {
    HideLoading();
    NetErrorWindow::Open(NetErrorWindow::Message::ConnectionLost, request.errorCallback,
                         request.closable ? std::function<void()>([] {}) : nullptr);
}

void NetManager::Refuse(const Request& request, const std::string& reason) {
    engine::Log::Error(std::string("NetManager::") + request.operation + "(): the answer was refused: " + reason);
    ShowError(request);
}

std::string NetManager::RefusalReason(const std::string& body) {
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_object())
        if (auto it = j.find("Error"); it != j.end() && it->is_string())
            return it->get<std::string>().substr(0, 200);
    return {};
}

float NetManager::RetryAfterSeconds(const HttpTask& task) {
    double seconds = 0;
    std::string header = task.webRequest ? task.webRequest->ResponseHeader("Retry-After") : std::string();
    if (!header.empty()) {
        auto [end, ec] = std::from_chars(header.data(), header.data() + header.size(), seconds);
        if (ec != std::errc())
            seconds = 0;
    }
    if (seconds <= 0 && task.webRequest) {
        auto j = nlohmann::json::parse(task.webRequest->Text(), nullptr, false);
        if (j.is_object())
            if (auto it = j.find("RetryAfter"); it != j.end() && it->is_number())
                seconds = it->get<double>();
    }
    if (!(seconds >= 1))
        seconds = 1; // also NaN
    return static_cast<float>(std::min<double>(seconds, LongestRetryAfterSeconds));
}

void NetManager::Post(const char* operation, const std::string* url, Kind kind, Fields fields, Reader read,
                      Action errorCallback, Action afterRefresh, bool closable) {
    EnsureUrls();
    if (kind != Kind::Background)
        ShowLoading();
    auto request = std::make_shared<Request>();
    request->operation = operation;
    request->url = url;
    request->kind = kind;
    request->fields = std::move(fields);
    request->read = std::move(read);
    request->errorCallback = std::move(errorCallback);
    request->afterRefresh = std::move(afterRefresh);
    request->closable = closable;
    Send(std::move(request));
}

void NetManager::Send(std::shared_ptr<Request> request) {
    engine::Ref<NetManager> self(this);
    auto task = DoPost(
        *request->url,
        [self, request](HttpTask& t) {
            if (self)
                self->Answered(request, t);
        },
        true);
    for (auto& field : request->fields) {
        // A request sent again carries the server clock of now.
        if (std::string_view(field.first) == "Ts")
            task->AddField("Ts", UserInfo::Ts());
        else
            std::visit([&](const auto& v) { task->AddField(field.first, v); }, field.second);
    }
    task->Send();
}

void NetManager::Answered(const std::shared_ptr<Request>& request, HttpTask& t) {
    const Request& r = *request;
    int64_t status = t.StatusCode();
    auto wasRefreshed = std::find(refreshed_.begin(), refreshed_.end(), r.operation);
    if (status == 200 && wasRefreshed != refreshed_.end())
        refreshed_.erase(wasRefreshed);
    if (r.kind == Kind::Background) {
        if (status != 200)
            Dbg::LogError("Network error!");
        return;
    }
    if (status == 200) {
        HideLoading();
        std::string error;
        if (r.read && !r.read(t.DataAsText(), &error))
            Refuse(r, error);
        return;
    }
    std::string body = t.webRequest ? t.webRequest->Text() : std::string();
    std::string reason = RefusalReason(body);
    std::string head = std::string("NetManager::") + r.operation + "(): ";
    std::string why = reason.empty() ? "" : " (" + reason + ")";
    switch (status) {
    case 429: {
        float seconds = RetryAfterSeconds(t);
        engine::Log::Error(head + fmt::format("the server asks to wait {} s; the request goes again then", seconds));
        StartRoutine(ResendAfter(request, seconds)); // the loading window stays up meanwhile
        return;
    }
    case 401:
        engine::Log::Error(head + "the server does not know the stored token" + why +
                           "; the player is asked to sign in anew");
        HideLoading();
        NetErrorWindow::Open(NetErrorWindow::Message::SignInLost,
                             [request] { NetManager::Instance()->SignInAnew(request->errorCallback); });
        return;
    case 409:
        if (wasRefreshed != refreshed_.end()) {
            refreshed_.erase(wasRefreshed);
            engine::Log::Error(head + "refused again after a fresh login" + why);
            ShowError(r);
            return;
        }
        refreshed_.push_back(r.operation);
        engine::Log::Error(head + "the server refused the request" + why +
                           "; a fresh login takes the account as the server holds it");
        Login(r.afterRefresh ? r.afterRefresh : r.errorCallback, r.errorCallback);
        return;
    case 403:
    case 426:
        engine::Log::Error(head + (status == 403 ? "the account is closed" : "the server refuses this version") + why);
        HideLoading();
        NetErrorWindow::Open(status == 403 ? NetErrorWindow::Message::AccountClosed
                                           : NetErrorWindow::Message::UpdateNeeded,
                             r.errorCallback, r.closable ? std::function<void()>([] {}) : nullptr);
        return;
    default:
        engine::Log::Error(head + (status == 0 ? "no answer" : fmt::format("the server answered {}", status)) + why +
                           (t.webRequest && !t.webRequest->Error().empty() ? ": " + t.webRequest->Error() : ""));
        if (r.kind == Kind::WaitedLogged)
            Dbg::LogError("Network error!");
        ShowError(r);
    }
}

engine::Routine NetManager::ResendAfter(std::shared_ptr<Request> request, float seconds) {
    co_await engine::WaitForSecondsRealtime(seconds);
    Send(std::move(request));
}

void NetManager::SignInAnew(Action then) {
    UserInfo::SetUserToken("");
    engine::Ref<NetManager> self(this);
    Action done = then ? then : Action([] {});
    Regist(done, [self, then] {
        if (self)
            self->SignInAnew(then);
    });
}

// ---- the operations --------------------------------------------------------------------------

namespace {
void Run(const NetManager::Action& callback) {
    if (callback)
        callback();
}
// A sign-in's answer is the account record (`parse` reads it into UserInfo); the caller's callback
// follows it.
auto AccountReader(bool (*parse)(const std::string&, std::string*), NetManager::Action successCallback) {
    return [parse, successCallback = std::move(successCallback)](const std::string& body, std::string* error) {
        if (!parse(body, error))
            return false;
        Run(successCallback);
        return true;
    };
}
// An energy answer: "Strength" and "Milliseconds", and for a video "DailyADStrength", into UserInfo;
// the energy countdown restarted; then the caller's callback.
auto StrengthReader(bool video, NetManager::Action successCallback) {
    return [video, successCallback = std::move(successCallback)](const std::string& body, std::string* error) {
        auto answer = HttpInfo::StrengthAnswer::Parse(body, video, error);
        if (!answer)
            return false;
        UserInfo::Strength = answer->Strength;
        UserInfo::LeftRecoverStrengthMilliseconds = answer->Milliseconds;
        if (video)
            UserInfo::DailyADStrength = *answer->DailyADStrength;
        StrengthController::Instance()->CheckAddStrength();
        Run(successCallback);
        return true;
    };
}
} // namespace

// The callback receives the task for every outcome and must test the status itself; no window is
// shown and nothing is logged here.
void NetManager::GetUnixTime(HttpTask::Callback callback) {
    EnsureUrls();
    // No fields: a POST without a body, not enciphered.
    DoPost(GameUrl::unixTime, std::move(callback), false)->Send();
}

void NetManager::Regist(Action successCallback, Action errorCallback) {
    int32_t n1 = PlayerData::InstallVersion.Value() > 1 ? AnalysisController::UserType : 1;
    // No token yet, so not the common fields. The install id makes a repeated registration (its
    // answer lost) find the account the first one made.
    Fields fields = {{"N1", n1},
                     {"Ver", PlatformController::GetVersionName()},
                     {"Ts", UserInfo::Ts()},
                     {"Cc", PlatformController::Country()},
                     {"InstallId", UserInfo::InstallId()}};
    Post("Regist", &GameUrl::regist, Kind::Waited, std::move(fields),
         AccountReader(&UserInfo::RegistSuccess, std::move(successCallback)), std::move(errorCallback));
}

void NetManager::Login(Action successCallback, Action errorCallback) {
    Post("Login", &GameUrl::login, Kind::Waited, Common(),
         AccountReader(&UserInfo::LoginSuccess, std::move(successCallback)), std::move(errorCallback));
}

void NetManager::CostStrength(Action successCallback, Action errorCallback) {
    // After a refusal and a fresh login the caller decides again with the server's energy (no energy
    // offers the video shop).
    Post("CostStrength", &GameUrl::costStrength, Kind::Waited, Common({{"RewardId", UserInfo::passRewardInfo.Id}}),
         StrengthReader(false, std::move(successCallback)), std::move(errorCallback), nullptr, true);
}

void NetManager::QueryStrength() {
    Post("QueryStrength", &GameUrl::queryStrength, Kind::Background, Common());
}

void NetManager::WatchVideoAddStrength(Action successCallback, Action errorCallback) {
    // A refused video (already booked, none left today) carries on with the energy the fresh login
    // shows: the video is never paid twice and never asked for again.
    Action carryOn = successCallback ? successCallback : Action([] {});
    Post("WatchVideoAddStrength", &GameUrl::watchVideoEarnStrength, Kind::WaitedLogged,
         Common({{"Avth", UserInfo::DailyADStrength}}), StrengthReader(true, std::move(successCallback)),
         std::move(errorCallback), std::move(carryOn), true);
}

void NetManager::PassMission(Action successCallback, Action errorCallback, int32_t mission) {
    // Whether the pending reward belongs to the level reported is decided when the report is made.
    bool rewardIsForMission = mission == UserInfo::passRewardInfo.This;
    // A refused report is done once the fresh login has taken the server's level and pending
    // reward: the level is passed once, and never reported again.
    Action carryOn = successCallback ? successCallback : Action([] {});
    Post(
        "PassMission", &GameUrl::passMission, Kind::WaitedLogged,
        Common({{"RewardId", UserInfo::passRewardInfo.Id}, {"Mutiple", UserInfo::passRewardInfo.Multiple}}),
        [successCallback, rewardIsForMission](const std::string& body, std::string* error) {
            auto answer = HttpInfo::RewardAnswer::Parse(body, error);
            if (!answer)
                return false;
            if (rewardIsForMission) {
                const UserInfo::PassRewardInfo& reward = UserInfo::passRewardInfo;
                switch (reward.Type) {
                case 4:
                    UserInfo::Strength += reward.Amount;
                    break;
                case 2:
                    UserInfo::Usd += reward.Amount;
                    break;
                case 1:
                    UserInfo::SetCoins(UserInfo::Coins() + reward.Amount);
                    break;
                default:
                    break;
                }
            }
            UserInfo::CurLevel += 1;
            Run(successCallback);
            UserInfo::passRewardInfo = answer->Rwd;
            return true;
        },
        std::move(errorCallback), std::move(carryOn));
}

void NetManager::WithDraw(Action callback, Action errorCallback, const std::string& account, const std::string& email,
                          const std::string& name, std::optional<std::string> accountCom) {
    Fields fields =
        Common({{"GCount", UserInfo::GCount}, {"Account", account}, {"AccountName", name}, {"Email", email}});
    if (accountCom)
        fields.emplace_back("AccountCom", *accountCom);
    Post(
        "WithDraw", &GameUrl::withdraw, Kind::WaitedLogged, std::move(fields),
        [callback](const std::string& body, std::string* error) {
            auto answer = HttpInfo::WithDrawAnswer::Parse(body, error);
            if (!answer)
                return false;
            Run(callback);
            UserInfo::Usd = answer->Usd;
            UserInfo::GCount = answer->GCount;
            return true;
        },
        std::move(errorCallback), nullptr, true);
}

void NetManager::InterstitialCompleted() {
    Post("InterstitialCompleted", &GameUrl::interstitial, Kind::Background, Common());
}

void NetManager::ClaimWheelReward(Action successCallback, Action errorCallback) {
    Post(
        "ClaimWheelReward", &GameUrl::wheel, Kind::WaitedLogged,
        Common({{"RewardId", UserInfo::wheelRewardInfo ? UserInfo::wheelRewardInfo->Id : 0}}),
        [successCallback](const std::string& body, std::string* error) {
            auto answer = HttpInfo::SpinAnswer::Parse(body, error);
            if (!answer)
                return false;
            // The wheel screen copies the pending reward in the success callback: the next one
            // replaces it only afterwards.
            Run(successCallback);
            if (answer->Rwd) {
                if (!UserInfo::wheelRewardInfo)
                    UserInfo::wheelRewardInfo = UserInfo::WheelRewardInfo{};
                *UserInfo::wheelRewardInfo = *answer->Rwd;
            } else {
                UserInfo::wheelRewardInfo.reset();
            }
            UserInfo::LeftRecoverStrengthMilliseconds = answer->Milliseconds;
            StrengthController::Instance()->CheckAddStrength();
            return true;
        },
        std::move(errorCallback), nullptr, true);
}

TRAYFALL_COMPONENT(NetManager) {}
