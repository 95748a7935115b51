/*
 * Carries calls in both directions between the game and the host activity. Outgoing methods end in
 * Invoke, InvokeBool or InvokeString, which share one static activity handle and turn a missing
 * host or a thrown exception into a no-op, false or an empty string. Incoming messages enter
 * through ReceiveMessage, which looks the name up in a fixed table and runs the matching member;
 * that member parses its text and passes the result to AdController, AnalysisController or
 * PlatformController. Instance must run before any of this works, because it creates the scene
 * object, attaches the transport and looks up the activity, in that order.
 */
#include "game/platform/CrossAndroid.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostContract.h"
#include "engine/host/HostObject.h"
#include "engine/host/HostTransport.h"
#include "engine/core/Log.h"
#include "game/foundation/Dbg.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"

#include <charconv>
#include <iterator>
#include <map>
#include <utility>

namespace CrossPlatform {
namespace {

namespace HostMethod = engine::host::Method;
namespace HostCallback = engine::host::Callback;

using Callback = void (CrossAndroid::*)(const std::string&);

// Each callback of the contract and the member that takes it.
constexpr std::pair<std::string_view, Callback> kCallbacks[] = {
    {HostCallback::OnBannerAdLoadState, &CrossAndroid::OnBannerAdLoadState},
    {HostCallback::OnInterstitialAdLoadState, &CrossAndroid::OnInterstitialAdLoadState},
    {HostCallback::OnRewardedAdLoadState, &CrossAndroid::OnRewardedAdLoadState},
    {HostCallback::OnInterstitialAdDisplay, &CrossAndroid::OnInterstitialAdDisplay},
    {HostCallback::OnInterstitialAdHidden, &CrossAndroid::OnInterstitialAdHidden},
    {HostCallback::OnRewardedAdDisplay, &CrossAndroid::OnRewardedAdDisplay},
    {HostCallback::OnRewardedAdComplete, &CrossAndroid::OnRewardedAdComplete},
    {HostCallback::OnRewardedAdHidden, &CrossAndroid::OnRewardedAdHidden},
    {HostCallback::OnUserRewarded, &CrossAndroid::OnUserRewarded},
    {HostCallback::OnNativeAdLoaded, &CrossAndroid::OnNativeAdLoaded},
    {HostCallback::OnAppsFlyerReturnStatus, &CrossAndroid::OnAppsFlyerReturnStatus},
    {HostCallback::LoginSuccess1, &CrossAndroid::LoginSuccess1},
    {HostCallback::LoginSuccess2, &CrossAndroid::LoginSuccess2},
    {HostCallback::LoginFail, &CrossAndroid::LoginFail},
};
// Runs at compile time, so a callback added to the contract without a row in kCallbacks stops the
// build instead of being dropped at run time.
constexpr bool TakesEveryCallback() {
    for (std::string_view name : HostCallback::All) {
        bool taken = false;
        for (const auto& entry : kCallbacks)
            taken = taken || entry.first == name;
        if (!taken)
            return false;
    }
    // The loop proves that no contract name is missing; equal sizes then rule out extra rows. With
    // 14 distinct contract names all found among 14 rows, no row can be a duplicate or unknown to
    // the contract.
    return std::size(kCallbacks) == HostCallback::All.size();
}
static_assert(TakesEveryCallback(), "every callback of the host contract has its member, once");

// Built on the first call and kept for the rest of the process. The keys are views of the
// contract's constants, not copies, so those names must have static lifetime. std::less<> lets
// find take a string_view directly.
const std::map<std::string_view, Callback, std::less<>>& Callbacks() {
    static const std::map<std::string_view, Callback, std::less<>> table(std::begin(kCallbacks), std::end(kCallbacks));
    return table;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Changes ASCII letters only and ignores the locale, so the host's "TRUE" reads the same whatever
// language the device uses.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length test comes first because the loop indexes b by a's length.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// A callback's argument that does not parse ends the callback here, after its own log line.
bool ReadBool(const char* callback, const std::string& text, bool& value) {
    if (CrossAndroid::ParseBool(text, value))
        return true;
    engine::Log::Error(std::string("CrossAndroid::") + callback + "(): \"" + text + "\" is not a boolean");
    return false;
}

} // namespace

// Creates the bridge when there is none, including after the previous one was destroyed. The node
// must carry ObjectName, since the host addresses its callbacks to that name. A failed Init still
// leaves an instance behind, so later calls return it without looking for the host again; its
// methods then do nothing or return false or empty text.
CrossAndroid* CrossAndroid::Instance() {
    if (!instance) {
        engine::Node* node = engine::Node::Create(ObjectName);
        instance = node->AddComponent<CrossAndroid>();
        // Has to precede Init, which looks the activity up through this transport.
        engine::host::HostTransport::Attach(node->GetRuntime());
        Init();
    }
    return instance.Get();
}

// A lookup that throws and one that returns null end the same way: activity is null and the error
// is logged. inited is set only once a handle is held.
void CrossAndroid::Init() {
    try {
        activity = engine::host::HostTransport::GetStatic(kivoActivityName, engine::host::Activity::FieldName);
        if (activity)
            inited = true;
    } catch (const std::exception&) {
        activity.reset();
    }
    if (!activity)
        Dbg::LogError("CrossPlatform.CrossAndroid:Init error! kivoActivityName was wrong");
}

void CrossAndroid::OnDestroy() {
    // The state is static and shared, so only the current bridge may clear it; another instance
    // being destroyed must not cut off the live one.
    if (instance.Get() == this) {
        instance.Reset();
        inited = false;
        activity.reset();
    }
}

// ---- calls ---------------------------------------------------------------------------------

void CrossAndroid::Invoke(const char* operation, const std::string& method, std::vector<engine::host::HostArg> args) {
    if (!activity)
        return;
    // A host exception stops here and becomes a log line naming the operation, so game code
    // calling the bridge needs no try block of its own.
    try {
        activity->Invoke(method, args, engine::host::ResultKind::Void);
    } catch (const std::exception& e) {
        Dbg::LogError(std::string("CrossAndroid::") + operation + "(): " + e.what());
    }
}

// False means either that the host said no or that it could not be asked; callers cannot tell the
// two apart. For the ad queries this reads as "not ready", so no ad is started without a host.
bool CrossAndroid::InvokeBool(const char* operation, const std::string& method) {
    if (!activity)
        return false;
    try {
        return engine::host::CallBool(*activity, method);
    } catch (const std::exception& e) {
        Dbg::LogError(std::string("CrossAndroid::") + operation + "(): " + e.what());
        return false;
    }
}

// An empty string stands for a missing host or a failed call, so callers must be ready for empty
// text.
std::string CrossAndroid::InvokeString(const char* operation, const std::string& method) {
    if (!activity)
        return {};
    try {
        return engine::host::CallString(*activity, method);
    } catch (const std::exception& e) {
        Dbg::LogError(std::string("CrossAndroid::") + operation + "(): " + e.what());
        return {};
    }
}

void CrossAndroid::SendMobileKivoIsReady() {
    if (!inited)
        return;
    Dbg::Log("SendMobileKivoIsReady");
    Invoke("SendMobileKivoIsReady", HostMethod::KivoIsReady);
}

void CrossAndroid::SetUserIdentifier(const std::string& userId) {
    if (!inited)
        return;
    Dbg::Log("AdManager: SetUserIdentifier");
    Invoke("SetUserIdentifier", HostMethod::SetUserIdentifier, {userId});
}

void CrossAndroid::ShowBannerAd() {
    if (!inited)
        return;
    Dbg::Log("AdManager: ShowBanner");
    Invoke("ShowBannerAd", HostMethod::ShowBannerAd);
}

bool CrossAndroid::IsInterstitialAdReady() {
    if (!inited)
        return false;
    Dbg::Log("AdManager: IsInterstitialAdReady");
    return InvokeBool("IsInterstitialAdReady", HostMethod::IsInterstitialAdReady);
}

void CrossAndroid::ShowInterstitialAd() {
    if (!inited)
        return;
    Dbg::Log("AdManager: ShowInterstitialAd");
    Invoke("ShowInterstitialAd", HostMethod::ShowInterstitialAd);
}

bool CrossAndroid::IsRewardedAdReady() {
    if (!inited)
        return false;
    Dbg::Log("AdManager: IsRewardedAdReady");
    return InvokeBool("IsRewardedAdReady", HostMethod::IsRewardedAdReady);
}

void CrossAndroid::ShowRewardedAd() {
    if (!inited)
        return;
    Dbg::Log("AdManager: ShowRewardedAd");
    Invoke("ShowRewardedAd", HostMethod::ShowRewardedAd);
}

// Has no inited test of its own; the activity check in Invoke is what makes it a no-op without a
// host. StartVibrator, GetLanguageAndCountry, GetVersionName, IsLogin, GameLogin and OpenUrl rely
// on the helpers in the same way.
void CrossAndroid::InitNativeAd(const std::string& nativeAdConfig) {
    Invoke("InitNativeAd", HostMethod::InitNativeAd, {nativeAdConfig});
}

bool CrossAndroid::IsNativeAdReady() {
    if (!inited)
        return false;
    Dbg::Log("AdManager: IsNativeAdReady");
    return InvokeBool("IsNativeAdReady", HostMethod::IsNativeAdReady);
}

void CrossAndroid::ShowNativeAd(const std::string& nativeAdTransform) {
    if (!inited)
        return;
    Invoke("ShowNativeAd", HostMethod::ShowNativeAd, {nativeAdTransform});
}

bool CrossAndroid::IsNativeAdPlaying() {
    if (!inited)
        return false;
    Dbg::LogWarning("AdManager: IsNativeAdPlaying");
    return InvokeBool("IsNativeAdPlaying", HostMethod::IsNativeAdPlaying);
}

void CrossAndroid::HideNativeAd() {
    if (!inited)
        return;
    Invoke("HideNativeAd", HostMethod::HideNativeAd);
}

void CrossAndroid::LogEvent(const std::string& eventName, const std::string& jsonStr) {
    if (!inited)
        return;
    Dbg::Log("LogEvent:" + eventName + " jsonStr is " + jsonStr);
    Invoke("LogEvent", HostMethod::LogEvent, {eventName, jsonStr});
}

// The pattern goes over as 64-bit milliseconds, a delay followed by a duration, and repeat as a
// 32-bit integer. Keep these widths, since the argument types are part of the call to the host.
void CrossAndroid::StartVibrator(const std::vector<int64_t>& pattern, int32_t repeat) {
    Dbg::Log("StartVibrator");
    Invoke("StartVibrator", HostMethod::StartVibrator, {pattern, repeat});
}

std::string CrossAndroid::GetLanguageAndCountry() {
    return InvokeString("GetLanguageAndCountry", HostMethod::GetLanguageAndCountry);
}

std::string CrossAndroid::GetVersionName() {
    return InvokeString("GetVersionName", HostMethod::GetVersionName);
}

bool CrossAndroid::IsLogin() {
    return InvokeBool("IsLogin", HostMethod::IsLogin);
}

void CrossAndroid::GameLogin() {
    Invoke("GameLogin", HostMethod::GameLogin);
}

void CrossAndroid::OpenUrl(const std::string& url) {
    Invoke("OpenUrl", HostMethod::OpenUrl, {url});
}

// ---- callbacks -----------------------------------------------------------------------------

bool CrossAndroid::ReceiveMessage(std::string_view method, const std::string& argument) {
    auto it = Callbacks().find(method);
    if (it == Callbacks().end())
        return false;
    (this->*(it->second))(argument);
    return true;
}

void CrossAndroid::OnBannerAdLoadState(const std::string& value) {
    Dbg::Log("AdManager: OnBannerAdLoadState");
    bool loaded = false;
    // Unreadable text must not be taken for "not loaded", so the callback ends here and
    // AdController keeps the state it had.
    if (!ReadBool(HostCallback::OnBannerAdLoadState, value, loaded))
        return;
    AdController::OnBannerAdLoadState(loaded);
}

void CrossAndroid::OnInterstitialAdLoadState(const std::string& value) {
    Dbg::Log("AdManager: OnInterstitialAdLoadState");
    bool loaded = false;
    if (!ReadBool(HostCallback::OnInterstitialAdLoadState, value, loaded))
        return;
    AdController::OnInterstitialAdLoadState(loaded);
}

void CrossAndroid::OnRewardedAdLoadState(const std::string& value) {
    Dbg::Log("AdManager: OnRewardedAdLoadState");
    bool loaded = false;
    if (!ReadBool(HostCallback::OnRewardedAdLoadState, value, loaded))
        return;
    AdController::OnRewardedAdLoadState(loaded);
}

// The argument is unused, but the parameter stays because every row of kCallbacks needs the same
// member signature.
void CrossAndroid::OnInterstitialAdDisplay(const std::string&) {
    Dbg::Log("AdManager: OnInterstitialAdDisplay");
    AdController::OnInterstitialAdDisplay();
}

void CrossAndroid::OnInterstitialAdHidden(const std::string&) {
    Dbg::Log("AdManager: OnInterstitialAdHidden");
    AdController::OnInterstitialAdHidden();
}

void CrossAndroid::OnRewardedAdDisplay(const std::string&) {
    Dbg::Log("AdManager: OnRewardedAdDisplay");
    AdController::OnRewardedAdDisplay();
}

void CrossAndroid::OnRewardedAdComplete(const std::string&) {
    Dbg::Log("AdManager: OnRewardedAdComplete");
    AdController::OnRewardedAdComplete();
}

void CrossAndroid::OnRewardedAdHidden(const std::string& value) {
    Dbg::Log("AdManager: OnRewardedAdHidden:" + value);
    bool completed = false;
    // The flag's value is not passed on, yet its text must still parse: for anything but a
    // boolean, AdController is not told that the ad closed.
    if (!ReadBool(HostCallback::OnRewardedAdHidden, value, completed))
        return;
    AdController::OnRewardedAdHidden(false); // the host's flag is not used: the reward comes from OnUserRewarded
}

void CrossAndroid::OnUserRewarded(const std::string&) {
    Dbg::Log("AdManager: OnUserRewarded");
    AdController::OnUserRewarded();
}

void CrossAndroid::OnNativeAdLoaded(const std::string&) {
    AdController::OnNativeAdLoaded();
}

void CrossAndroid::OnAppsFlyerReturnStatus(const std::string& value) {
    Dbg::Log("OnAppsFlyerReturnStatus:" + value);
    int32_t userType = 0;
    // The 0 in userType is only a placeholder; it never reaches AnalysisController, because a
    // failed parse returns first.
    if (!ParseInt32(value, userType)) {
        engine::Log::Error("CrossAndroid::OnAppsFlyerReturnStatus(): \"" + value + "\" is not a 32-bit integer");
        return;
    }
    AnalysisController::OnAppsFlyerReturnStatus(userType);
}

// The token arrives in two parts. This one replaces whatever an earlier sign-in left, and nobody
// is notified until the second part is in.
void CrossAndroid::LoginSuccess1(const std::string& value) {
    idToken = value;
}

// Must follow LoginSuccess1, as it appends to the stored text: "abc" and then "def" hands over
// "abcdef". Unlike most callbacks, neither part writes its value to the log.
void CrossAndroid::LoginSuccess2(const std::string& value) {
    idToken += value;
    PlatformController::LoginSuccess(idToken);
}

void CrossAndroid::LoginFail(const std::string&) {
    PlatformController::LoginFail();
}

// ---- parsing -------------------------------------------------------------------------------

bool CrossAndroid::ParseBool(std::string_view text, bool& value) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (EqualsIgnoreCase(text, "true")) {
        value = true;
        return true;
    }
    if (EqualsIgnoreCase(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

// Stricter than ParseBool: blanks are not trimmed, so " 1" is refused. value is written only on
// success.
bool CrossAndroid::ParseInt32(std::string_view text, int32_t& value) {
    size_t digits = 0;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        digits = 1;
    // Refuses empty text (0 == 0) and a lone sign (1 == 1). The front() call further down depends
    // on the text not being empty.
    if (digits == text.size())
        return false;
    // Checks everything after the first sign before the plus is removed. Without it "+-5" would
    // lose its plus and be read as -5.
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    if (text.front() == '+')
        text.remove_prefix(1); // from_chars takes '-' but not '+'
    int32_t parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Catches values that are all digits but too large: "2147483647" parses, while "2147483648"
    // gives a range error and is refused rather than wrapped.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

} // namespace CrossPlatform
