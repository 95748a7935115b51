// The only class that talks to the host activity. Outgoing: public methods of the host by name,
// synchronously. Incoming: the host's callbacks, addressed to the scene object "CrossAndroidObject"
// by method name with one text argument, turned into calls of the ad, analytics and device facades.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/host/HostContract.h"
#include "engine/host/HostTypes.h"
#include "engine/host/MessageTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::host {
class HostObject;
}

namespace CrossPlatform {

class CrossAndroid : public engine::Component, public engine::host::MessageTarget {
public:
    // Fully qualified name of the host's activity class; its static field "activity" is the host.
    static constexpr const char* kivoActivityName = engine::host::Activity::ClassName;
    // The address of every callback: there is exactly one object of this name.
    static constexpr const char* ObjectName = engine::host::Activity::CallbackObject;

    // The bridge; created on first use (node, component, then Init).
    static CrossAndroid* Instance();
    // Finds the host activity; on failure logs "CrossPlatform.CrossAndroid:Init error! kivoActivityName
    // was wrong" and leaves the bridge uninitialised.
    static void Init();
    static bool Inited() { return inited; }

    // ---- calls to the host ----
    void SendMobileKivoIsReady();
    void SetUserIdentifier(const std::string& userId);
    void ShowBannerAd();
    bool IsInterstitialAdReady();
    void ShowInterstitialAd();
    bool IsRewardedAdReady();
    void ShowRewardedAd();
    void InitNativeAd(const std::string& nativeAdConfig);
    bool IsNativeAdReady();
    void ShowNativeAd(const std::string& nativeAdTransform);
    bool IsNativeAdPlaying();
    void HideNativeAd();
    void LogEvent(const std::string& eventName, const std::string& jsonStr);
    void StartVibrator(const std::vector<int64_t>& pattern, int32_t repeat);
    std::string GetLanguageAndCountry();
    std::string GetVersionName();
    bool IsLogin();
    void GameLogin();
    // Opens a web address (a store page) in the device's browser or store app.
    void OpenUrl(const std::string& url);

    // ---- callbacks from the host ----
    void OnBannerAdLoadState(const std::string& value);
    void OnInterstitialAdLoadState(const std::string& value);
    void OnRewardedAdLoadState(const std::string& value);
    void OnInterstitialAdDisplay(const std::string& value);
    void OnInterstitialAdHidden(const std::string& value);
    void OnRewardedAdDisplay(const std::string& value);
    void OnRewardedAdComplete(const std::string& value);
    void OnRewardedAdHidden(const std::string& value);
    void OnUserRewarded(const std::string& value);
    void OnNativeAdLoaded(const std::string& value);
    void OnAppsFlyerReturnStatus(const std::string& value);
    void LoginSuccess1(const std::string& value);
    void LoginSuccess2(const std::string& value);
    void LoginFail(const std::string& value);

    bool ReceiveMessage(std::string_view method, const std::string& argument) override;
    const std::string& IdToken() const { return idToken; }

    // The host's texts: a boolean is "true" or "false" in any letter case with blanks around it
    // allowed; an integer is an optional sign and decimal digits within 32 bits.
    static bool ParseBool(std::string_view text, bool& value);
    static bool ParseInt32(std::string_view text, int32_t& value);

    void OnDestroy() override;

private:
    // The bridge's state lives as long as its scene object: a new scene starts a new run.
    static inline engine::Ref<CrossAndroid> instance;
    static inline bool inited = false;
    static inline std::shared_ptr<engine::host::HostObject> activity;
    std::string idToken;

    static void Invoke(const char* operation, const std::string& method, std::vector<engine::host::HostArg> args = {});
    static bool InvokeBool(const char* operation, const std::string& method);
    static std::string InvokeString(const char* operation, const std::string& method);
};

} // namespace CrossPlatform
