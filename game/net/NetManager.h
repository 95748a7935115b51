// The client of the game server. Each operation builds one HttpTask for one endpoint, fills in the
// request fields, sends it enciphered, and on the answer updates UserInfo, restarts the energy
// countdown where the answer carries energy, and runs the caller's callbacks. While a request the
// player waits for is under way "NetLoadingWindow" covers the screen; a failure (any status but 200,
// or a 200 answer that is not the whole record the operation reads) opens "NetErrorWindow", whose
// button runs the error callback the request left there. Nothing of UserInfo changes on a failure.
// The manager also hosts the sending routines of all tasks.
#pragma once

#include "game/foundation/Singletons.h"
#include "game/net/HttpTask.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class NetManager : public SingletonManager<NetManager> {
public:
    using Action = std::function<void()>;

    // The endpoint URLs, built once from the two origins (build settings unless the program was told
    // otherwise before the first request).
    struct GameUrl {
        static inline const std::string gameUrl = "/orb";
        static std::string rootUrl;
        static std::string timeUrl; // the time service's origin
        static std::string loadNativeAdUnit, regist, login, costStrength, wheel, queryStrength,
            watchVideoEarnStrength, passMission, withdraw, interstitial, unixTime;
        // Sets both origins and builds every URL from them.
        static void Build(const std::string& serverOrigin, const std::string& timeServiceOrigin);
    };

    std::string TypeName() const override { return "NetManager"; }

    std::shared_ptr<HttpTask> DoPost(const std::string& url, HttpTask::Callback callback, bool encrypt);

    void GetUnixTime(HttpTask::Callback callback);
    void Regist(Action successCallback, Action errorCallback);
    void Login(Action successCallback, Action errorCallback);
    void CostStrength(Action successCallback, Action errorCallback);
    void QueryStrength();
    void WatchVideoAddStrength(Action successCallback, Action errorCallback);
    void PassMission(Action successCallback, Action errorCallback, int32_t mission);
    // `accountCom` none sends no "AccountCom" member; an empty text sends it empty.
    void WithDraw(Action callback, Action errorCallback, const std::string& account, const std::string& email,
                  const std::string& name, std::optional<std::string> accountCom);
    void InterstitialCompleted();
    void ClaimWheelReward(Action successCallback, Action errorCallback);

private:
    // One request field: a text or an integer.
    using Field = std::pair<const char*, std::variant<std::string, int32_t, int64_t>>;
    using Fields = std::vector<Field>;
    // What an operation makes of a 200 answer: reads it, applies it and runs the caller's callback,
    // then returns true; or returns false with the reason in `error`, having changed nothing.
    using Reader = std::function<bool(const std::string& body, std::string* error)>;

    // How a request shows itself to the player and how it fails.
    enum class Kind {
        Background,   // nobody waits for it; a failure is only logged as "Network error!"
        Waited,       // "NetLoadingWindow" covers the screen; a failure opens "NetErrorWindow"
        WaitedLogged, // as Waited, and a failure is logged as "Network error!" too
    };

    // The one request shape of the game server: `fields` as the enciphered body, the loading
    // window while a waited-for request runs, and on the answer either `read` (status 200) or the
    // failure path of `kind`, whose error window retries with `errorCallback`. A Background request
    // reads nothing. `url` names one of GameUrl's fields, read once the URLs are built.
    void Post(const char* operation, const std::string& url, Kind kind, Fields fields, Reader read = nullptr,
              Action errorCallback = nullptr);
    // "Ver", "Token", "Ts", in this order, then `more`.
    static Fields Common(Fields more = {});
    static void ShowLoading();
    static void HideLoading();
    // Hides the loading window and opens the error window with `errorCallback` as its retry.
    static void ShowError(const Action& errorCallback);
    // A 200 answer that the operation could not read: logged with the reason, then the error window.
    static void Refuse(const char* operation, const std::string& reason, const Action& errorCallback);
};
