// The names both sides of the host contract use: where the game finds the host activity, the
// host's public methods the game calls, and the callbacks the host sends to the game's bridge.
// The game's bridge and every host (the desktop stand-in, the phone's activity) name them from
// this one list, so a misspelt name is a compile error rather than a call or a callback that is
// silently dropped. The methods' parameter lists are the host's own (see its method table).
#pragma once

#include <array>
#include <string_view>

namespace engine::host {

namespace Activity {
// The host activity's class, its static field holding the host, and the scene object every
// callback is addressed to.
inline constexpr char ClassName[] = "sdk.SdkActivity";
inline constexpr char FieldName[] = "activity";
inline constexpr char CallbackObject[] = "CrossAndroidObject";
} // namespace Activity

namespace Method {
inline constexpr char KivoIsReady[] = "kivoIsReady";
inline constexpr char SetUserIdentifier[] = "setUserIdentifier";
inline constexpr char ShowBannerAd[] = "showBannerAd";
inline constexpr char IsInterstitialAdReady[] = "isInterstitialAdReady";
inline constexpr char ShowInterstitialAd[] = "showInterstitialAd";
inline constexpr char IsRewardedAdReady[] = "isRewardedAdReady";
inline constexpr char ShowRewardedAd[] = "showRewardedAd";
inline constexpr char InitNativeAd[] = "initNativeAd";
inline constexpr char IsNativeAdReady[] = "isNativeAdReady";
inline constexpr char ShowNativeAd[] = "showNativeAd";
inline constexpr char IsNativeAdPlaying[] = "isNativeAdPlaying";
inline constexpr char HideNativeAd[] = "hideNativeAd";
inline constexpr char LogEvent[] = "logEvent";
inline constexpr char StartVibrator[] = "startVibrator";
inline constexpr char GetLanguageAndCountry[] = "getLanguageAndCountry";
inline constexpr char GetVersionName[] = "getVersionName";
inline constexpr char OpenUrl[] = "openUrl";
inline constexpr char IsLogin[] = "isLogin";
inline constexpr char GameLogin[] = "gameLogin";

// Every method a host must define.
inline constexpr std::array<std::string_view, 19> All{
    KivoIsReady,
    SetUserIdentifier,
    ShowBannerAd,
    IsInterstitialAdReady,
    ShowInterstitialAd,
    IsRewardedAdReady,
    ShowRewardedAd,
    InitNativeAd,
    IsNativeAdReady,
    ShowNativeAd,
    IsNativeAdPlaying,
    HideNativeAd,
    LogEvent,
    StartVibrator,
    GetLanguageAndCountry,
    GetVersionName,
    OpenUrl,
    IsLogin,
    GameLogin,
};
} // namespace Method

namespace Callback {
inline constexpr char OnBannerAdLoadState[] = "OnBannerAdLoadState";
inline constexpr char OnInterstitialAdLoadState[] = "OnInterstitialAdLoadState";
inline constexpr char OnRewardedAdLoadState[] = "OnRewardedAdLoadState";
inline constexpr char OnInterstitialAdDisplay[] = "OnInterstitialAdDisplay";
inline constexpr char OnInterstitialAdHidden[] = "OnInterstitialAdHidden";
inline constexpr char OnRewardedAdDisplay[] = "OnRewardedAdDisplay";
inline constexpr char OnRewardedAdComplete[] = "OnRewardedAdComplete";
inline constexpr char OnRewardedAdHidden[] = "OnRewardedAdHidden";
inline constexpr char OnUserRewarded[] = "OnUserRewarded";
inline constexpr char OnNativeAdLoaded[] = "OnNativeAdLoaded";
inline constexpr char OnAppsFlyerReturnStatus[] = "OnAppsFlyerReturnStatus";
inline constexpr char LoginSuccess1[] = "LoginSuccess1";
inline constexpr char LoginSuccess2[] = "LoginSuccess2";
inline constexpr char LoginFail[] = "LoginFail";

// Every callback the game's bridge must take.
inline constexpr std::array<std::string_view, 14> All{
    OnBannerAdLoadState,     OnInterstitialAdLoadState,
    OnRewardedAdLoadState,   OnInterstitialAdDisplay,
    OnInterstitialAdHidden,  OnRewardedAdDisplay,
    OnRewardedAdComplete,    OnRewardedAdHidden,
    OnUserRewarded,          OnNativeAdLoaded,
    OnAppsFlyerReturnStatus, LoginSuccess1,
    LoginSuccess2,           LoginFail,
};
} // namespace Callback

} // namespace engine::host
