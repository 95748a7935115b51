// Banner, interstitial, rewarded-video and native ads over the host bridge, with the bookkeeping of
// which ad is playing, why it was shown and what runs when the player has earned the reward.
#pragma once

#include "game/platform/PlatformEvent.h"

#include <functional>
#include <string>

class NativeAdDisplayConfig;

class AdController {
public:
    // Set when an interstitial or rewarded ad is displayed: the resume that follows was caused by it.
    static inline bool caseAdPauseApp = false;
    // Raised once, when the banner first reports loaded.
    static inline PlatformEvent OnBannerFirstLoaded;
    // Raised when a rewarded ad has loaded or has closed.
    static inline PlatformEvent OnRewardAdStateChanged;
    static inline PlatformEvent OnNativeAdLoadedEvent;
    // What runs when the player earns the reward of the current rewarded ad; kept until the next
    // ShowRewardedAd replaces it, but run once per show however often the host reports the reward.
    static inline std::function<void()> WatchVideoCompletedAction;
    // The current rewarded ad's reward has been granted: a second report of it pays nothing.
    static inline bool isRewardGranted = false;
    // What runs when the current interstitial closes.
    static inline std::function<void()> WatchInterstitialCompletedAction;
    static inline std::string watchVideoReason;
    static inline std::string watchInterstitialReason;
    static inline bool isBannerLoaded = false;
    static inline bool isInterstitialAdPlaying = false;
    static inline bool isRewardAdPlaying = false;

    static void SetUserIdentifier(const std::string& userId);

    static bool IsBannerAdReady() { return isBannerLoaded; }
    static void ShowBannerAd();

    static bool IsInterstitialAdReady();
    static bool IsInterstitialAdPlaying() { return isInterstitialAdPlaying; }
    static void ShowInterstitialAd(const std::string& reason);
    // With no interstitial ready nothing happens and the callback is not run.
    static void ShowInterstitialAd(std::function<void()> callback, const std::string& reason);

    static bool IsRewardedAdReady();
    static bool IsRewardedAdPlaying() { return isRewardAdPlaying; }
    // With no rewarded ad ready nothing happens: callers ask IsRewardedAdReady first.
    static void ShowRewardedAd(std::function<void()> watchCompletedAction, const std::string& reason);

    static void InitNativeAd(const std::string& nativeAdConfig);
    static bool IsNativeAdReady();
    static bool IsNativeAdPlaying();
    static void ShowNativeAd(const NativeAdDisplayConfig& placement);
    static void HideNativeAd();

    // ---- host events (from the bridge) ----
    static void OnBannerAdLoadState(bool loaded);
    static void OnInterstitialAdLoadState(bool loaded);
    static void OnRewardedAdLoadState(bool loaded);
    static void OnInterstitialAdDisplay();
    static void OnInterstitialAdHidden();
    static void OnRewardedAdDisplay();
    static void OnRewardedAdComplete();
    static void OnRewardedAdHidden(bool isCompleted);
    static void OnUserRewarded();
    static void OnNativeAdLoaded();

    // Back to the start-up state with no listeners (a new run).
    static void Reset();
};
