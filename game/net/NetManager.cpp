/*
 * Carries out the game's server operations: each gathers its fields, sends them in an HttpTask and
 * copies the answer into UserInfo. All but GetUnixTime go through Post, whose Kind decides whether
 * the loading and error windows appear and whether a failed exchange is logged. A reader given to
 * Post checks the body, stores the result and runs the caller's success callback; returning false
 * refuses the answer and leads to the error window. The order of storing and calling back differs
 * between operations, because some callbacks need the old values.
 */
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
// Paths such as "/ctime" bring their own leading slash, so one left on the origin would be
// doubled.
std::string WithoutTrailingSlash(std::string origin) {
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}
// The URLs from the build settings, unless the program built them from its options first.
void EnsureUrls() {
    // One URL stands for the whole set: Build fills them together, and this one cannot be empty
    // afterwards because "/register" is part of it.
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
    Fields fields = {{"Ver", PlatformController::GetVersionName()}, {"Token", UserInfo::UserToken()},
                     {"Ts", UserInfo::Ts()}};
    // The extra fields follow the common ones, and that order is kept in the JSON. A name in
    // `more` that repeats "Ver", "Token" or "Ts" would make AddField throw.
    fields.insert(fields.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return fields;
}

void NetManager::ShowLoading() { UIFrameWork::UIManager::Instance()->ShowWindow("NetLoadingWindow"); }
void NetManager::HideLoading() { UIFrameWork::UIManager::Instance()->HideWindow("NetLoadingWindow"); }

void NetManager::ShowError(const Action& errorCallback) {
    HideLoading();
    // The callback is set before the window opens. There is one slot for it, so a later error
    // replaces the callback of an earlier one.
    NetErrorWindow::OnConfirm = errorCallback;
    UIFrameWork::UIManager::Instance()->ShowWindow("NetErrorWindow");
}

void NetManager::Refuse(const char* operation, const std::string& reason, const Action& errorCallback) {
    Dbg::LogError(std::string("NetManager::") + operation + "(): the answer was refused: " + reason);
    ShowError(errorCallback);
}

// The three kinds differ when the status is not 200: Waited opens the error window, Background
// only logs, and WaitedLogged does both.
void NetManager::Post(const char* operation, const std::string& url, Kind kind, Fields fields, Reader read,
                      Action errorCallback) {
    // `url` refers to a GameUrl string that may still be empty on the first request. Building the
    // URLs here fills that same string before DoPost copies it; a `url` passed by value would stay
    // empty.
    EnsureUrls();
    bool waited = kind != Kind::Background;
    auto task = DoPost(
        url,
        [operation, kind, waited, read = std::move(read), errorCallback = std::move(errorCallback)](HttpTask& t) {
            // A status of 0, meaning no response arrived, also takes this path.
            if (t.StatusCode() != 200) {
                if (waited) ShowError(errorCallback);
                if (kind != Kind::Waited) Dbg::LogError("Network error!");
                return;
            }
            // The answer to a background request is not read, even if a reader was given.
            if (!waited) return;
            // The loading window goes before the reader runs, because the reader calls the success
            // callback, which may open screens of its own.
            HideLoading();
            std::string error;
            // A reader must return false before it runs the success callback, or the caller would
            // get both a success and the error window.
            if (read && !read(t.DataAsText(), &error)) Refuse(operation, error, errorCallback);
        },
        true);
    // The visit picks the AddField overload by the type held, so numbers go out as JSON numbers
    // and texts as strings.
    for (auto& field : fields) std::visit([&](auto& v) { task->AddField(field.first, std::move(v)); }, field.second);
    // Shown before sending, so that the callback, however soon it comes, finds the window already
    // up and can hide it.
    if (waited) ShowLoading();
    task->Send();
}

// ---- the operations --------------------------------------------------------------------------

namespace {
void Run(const NetManager::Action& callback) {
    // Calling an empty std::function throws std::bad_function_call, so a missing callback is
    // skipped.
    if (callback) callback();
}
// A sign-in's answer is the account record (`parse` reads it into UserInfo); the caller's callback
// follows it.
auto AccountReader(bool (*parse)(const std::string&, std::string*), NetManager::Action successCallback) {
    return [parse, successCallback = std::move(successCallback)](const std::string& body, std::string* error) {
        if (!parse(body, error)) return false;
        Run(successCallback);
        return true;
    };
}
// An energy answer: "Strength" and "Milliseconds", and for a video "DailyADStrength", into UserInfo;
// the energy countdown restarted; then the caller's callback.
auto StrengthReader(bool video, NetManager::Action successCallback) {
    return [video, successCallback = std::move(successCallback)](const std::string& body, std::string* error) {
        auto answer = HttpInfo::StrengthAnswer::Parse(body, video, error);
        if (!answer) return false;
        // The server's figures are stored before the success callback runs, so the callback sees
        // the new energy.
        UserInfo::Strength = answer->Strength;
        UserInfo::LeftRecoverStrengthMilliseconds = answer->Milliseconds;
        // Parse was given the same `video` flag, so the optional is sure to hold a value here.
        if (video) UserInfo::DailyADStrength = *answer->DailyADStrength;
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
    // An install version of 1 or lower sends 1; from 2 on, UserType is sent.
    int32_t n1 = PlayerData::InstallVersion.Value() > 1 ? AnalysisController::UserType : 1;
    // No token yet, so not the common fields.
    Fields fields = {{"N1", n1},
                     {"Ver", PlatformController::GetVersionName()},
                     {"Ts", UserInfo::Ts()},
                     {"Cc", PlatformController::Country()}};
    Post("Regist", GameUrl::regist, Kind::Waited, std::move(fields),
         AccountReader(&UserInfo::RegistSuccess, std::move(successCallback)), std::move(errorCallback));
}

void NetManager::Login(Action successCallback, Action errorCallback) {
    Post("Login", GameUrl::login, Kind::Waited, Common(),
         AccountReader(&UserInfo::LoginSuccess, std::move(successCallback)), std::move(errorCallback));
}

void NetManager::CostStrength(Action successCallback, Action errorCallback) {
    Post("CostStrength", GameUrl::costStrength, Kind::Waited, Common({{"RewardId", UserInfo::passRewardInfo.Id}}),
         StrengthReader(false, std::move(successCallback)), std::move(errorCallback));
}

// No reader is passed, so the request leaves UserInfo as it is.
void NetManager::QueryStrength() { Post("QueryStrength", GameUrl::queryStrength, Kind::Background, Common()); }

// Sends the current DailyADStrength, which the answer then overwrites with the server's count.
void NetManager::WatchVideoAddStrength(Action successCallback, Action errorCallback) {
    Post("WatchVideoAddStrength", GameUrl::watchVideoEarnStrength, Kind::WaitedLogged,
         Common({{"Avth", UserInfo::DailyADStrength}}), StrengthReader(true, std::move(successCallback)),
         std::move(errorCallback));
}

void NetManager::PassMission(Action successCallback, Action errorCallback, int32_t mission) {
    // Whether the pending reward belongs to the level reported is decided when the report is made.
    bool rewardIsForMission = mission == UserInfo::passRewardInfo.This;
    Post("PassMission", GameUrl::passMission, Kind::WaitedLogged,
         Common({{"RewardId", UserInfo::passRewardInfo.Id}, {"Mutiple", UserInfo::passRewardInfo.Multiple}}),
         [successCallback, rewardIsForMission](const std::string& body, std::string* error) {
             auto answer = HttpInfo::RewardAnswer::Parse(body, error);
             if (!answer) return false;
             // With a pending reward for level 12, reporting level 12 credits it and reporting
             // level 11 does not.
             if (rewardIsForMission) {
                 const UserInfo::PassRewardInfo& reward = UserInfo::passRewardInfo;
                 // Type 4 adds to the energy, 2 to Usd and 1 to the coins; another type adds
                 // nothing. With type 2 and an amount of 50, Usd rises by 50. Multiple is sent to
                 // the server but not applied here.
                 switch (reward.Type) {
                 case 4: UserInfo::Strength += reward.Amount; break;
                 case 2: UserInfo::Usd += reward.Amount; break;
                 case 1: UserInfo::SetCoins(UserInfo::Coins() + reward.Amount); break;
                 default: break;
                 }
             }
             // The level rises for every accepted answer, whether or not a reward was credited.
             UserInfo::CurLevel += 1;
             Run(successCallback);
             // Replaced only after the callback, which can therefore still read the reward that
             // was pending; the other order would show it the next one.
             UserInfo::passRewardInfo = answer->Rwd;
             return true;
         },
         std::move(errorCallback));
}

void NetManager::WithDraw(Action callback, Action errorCallback, const std::string& account, const std::string& email,
                          const std::string& name, std::optional<std::string> accountCom) {
    Fields fields = Common({{"GCount", UserInfo::GCount}, {"Account", account}, {"AccountName", name}, {"Email", email}});
    // Without a value the field is left out of the request and not sent as null.
    if (accountCom) fields.emplace_back("AccountCom", *accountCom);
    Post("WithDraw", GameUrl::withdraw, Kind::WaitedLogged, std::move(fields),
         [callback](const std::string& body, std::string* error) {
             auto answer = HttpInfo::WithDrawAnswer::Parse(body, error);
             if (!answer) return false;
             // The callback runs first and still sees Usd and GCount as they were before the
             // withdrawal.
             Run(callback);
             UserInfo::Usd = answer->Usd;
             UserInfo::GCount = answer->GCount;
             return true;
         },
         std::move(errorCallback));
}

// The caller learns nothing of the outcome: a failure is only logged.
void NetManager::InterstitialCompleted() {
    Post("InterstitialCompleted", GameUrl::interstitial, Kind::Background, Common());
}

void NetManager::ClaimWheelReward(Action successCallback, Action errorCallback) {
    // Without a pending wheel reward the id sent is 0.
    Post("ClaimWheelReward", GameUrl::wheel, Kind::WaitedLogged,
         Common({{"RewardId", UserInfo::wheelRewardInfo ? UserInfo::wheelRewardInfo->Id : 0}}),
         [successCallback](const std::string& body, std::string* error) {
             auto answer = HttpInfo::SpinAnswer::Parse(body, error);
             if (!answer) return false;
             // The wheel screen copies the pending reward in the success callback: the next one
             // replaces it only afterwards.
             Run(successCallback);
             if (answer->Rwd) {
                 // An empty optional must be given a record first, because the assignment that
                 // follows dereferences it.
                 if (!UserInfo::wheelRewardInfo) UserInfo::wheelRewardInfo = UserInfo::WheelRewardInfo{};
                 *UserInfo::wheelRewardInfo = *answer->Rwd;
             } else {
                 // No further reward is pending, so a claim made now would send the id 0.
                 UserInfo::wheelRewardInfo.reset();
             }
             // The new countdown value is stored before CheckAddStrength is called, as in
             // StrengthReader.
             UserInfo::LeftRecoverStrengthMilliseconds = answer->Milliseconds;
             StrengthController::Instance()->CheckAddStrength();
             return true;
         },
         std::move(errorCallback));
}

TRAYFALL_COMPONENT(NetManager) {}
