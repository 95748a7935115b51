// The client of the game server. Each operation builds one HttpTask for one endpoint, fills in the
// request fields, sends it enciphered, and on the answer updates UserInfo, restarts the energy
// countdown where the answer carries energy, and runs the caller's callbacks. While a request the
// player waits for is under way "NetLoadingWindow" covers the screen. Nothing of UserInfo changes on
// a failure. The manager also hosts the sending routines of all tasks.
//
// A request the player waits for tells the server's refusals from a lost answer:
//   401 the stored token is unknown: the error window says the sign-in has expired; its Retry
//       registers anew (the install id brings back the same account) and then repeats the request.
//   409 the request no longer fits the account (a reward that is not pending, no energy): a fresh
//       login takes the server's pending rewards and counters, and the operation carries on from
//       them (a level pass is then done: it is never reported twice). A second 409 straight after
//       such a refresh opens the error window instead, so nothing loops on its own.
//   429 the server asks to wait: the request is sent again by itself after "Retry-After" seconds.
//   403 a closed account, 426 an old version: the error window says so.
//   anything else (no answer, 503, a 200 answer that is not the whole record the operation reads):
//       the error window, whose Retry repeats the request. The server carries a repeat of a request
//       it has already booked out as the same answer, so the retry books nothing twice.
// Each refusal is written to the engine's log with the operation and the server's reason.
#pragma once

#include "engine/core/Routine.h"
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
        static std::string loadNativeAdUnit, regist, login, costStrength, wheel, queryStrength, watchVideoEarnStrength,
            passMission, withdraw, interstitial, unixTime;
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

    // The longest wait a 429 is honoured with; a longer "Retry-After" waits this long.
    static constexpr float LongestRetryAfterSeconds = 300;
    // A 429's "Retry-After" (the header, else the body's "RetryAfter"), in [1, LongestRetryAfterSeconds].
    static float RetryAfterSeconds(const HttpTask& task);
    // The "Error" text of a refusal's JSON body ("" when it has none).
    static std::string RefusalReason(const std::string& body);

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

    // One request to the game server, kept whole so that it can be sent again.
    struct Request {
        const char* operation = "";
        const std::string* url = nullptr; // one of GameUrl's fields, read once the URLs are built
        Kind kind = Kind::Background;
        Fields fields;
        Reader read;          // what a 200 answer does; none reads nothing
        Action errorCallback; // the error window's retry
        // How the operation carries on after a 409 and a fresh login; none: it is asked again
        // (errorCallback).
        Action afterRefresh;
        // The player may leave the request undone: the error window offers Close.
        bool closable = false;
    };

    // The one request shape of the game server: `fields` as the enciphered body, the loading
    // window while a waited-for request runs, and on the answer either `read` (status 200) or the
    // failure path above. A Background request reads nothing and only logs a failure.
    void Post(const char* operation, const std::string* url, Kind kind, Fields fields, Reader read = nullptr,
              Action errorCallback = nullptr, Action afterRefresh = nullptr, bool closable = false);
    void Send(std::shared_ptr<Request> request);
    void Answered(const std::shared_ptr<Request>& request, HttpTask& task);
    engine::Routine ResendAfter(std::shared_ptr<Request> request, float seconds);
    // The stored token is cleared and the device registers; then `then` runs.
    void SignInAnew(Action then);
    // "Ver", "Token", "Ts", in this order, then `more`.
    static Fields Common(Fields more = {});
    static void ShowLoading();
    static void HideLoading();
    // Hides the loading window and opens the error window with the request's retry (and Close
    // where the request may be left undone).
    static void ShowError(const Request& request);
    // A 200 answer that the operation could not read: logged with the reason, then the error window.
    static void Refuse(const Request& request, const std::string& reason);

    // Operations whose last answer was a 409 that a fresh login followed.
    std::vector<std::string> refreshed_;
};
