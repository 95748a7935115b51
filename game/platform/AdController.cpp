/*
 * Passes ad requests to the CrossAndroid bridge and turns the host's reports into flags, events
 * and stored callbacks. A show call for an interstitial or rewarded ad first asks whether one is
 * ready, then records the playing flag, the callback and the reason, and only then calls the host.
 * The later reports use that record: the display report traces the reason, and the closing of an
 * interstitial or the granting of a reward runs the callback. The state is static, with one slot
 * per kind of ad, so a new show overwrites what the last one left.
 */
#include "game/platform/AdController.h"

#include "engine/core/Log.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/NativeAdDisplayConfig.h"
#include "game/platform/PlatformEvent.h"

#include <nlohmann/json.hpp>

using CrossPlatform::CrossAndroid;

namespace {
} // namespace

void AdController::SetUserIdentifier(const std::string& userId) {
    CrossAndroid::Instance()->SetUserIdentifier(userId);
}

void AdController::ShowBannerAd() {
    CrossAndroid::Instance()->ShowBannerAd();
}

bool AdController::IsInterstitialAdReady() {
    return CrossAndroid::Instance()->IsInterstitialAdReady();
}

void AdController::ShowInterstitialAd(const std::string& reason) {
    // The empty callback replaces one left by an earlier interstitial, so that one cannot run when
    // this ad closes.
    ShowInterstitialAd(nullptr, reason);
}

void AdController::ShowInterstitialAd(std::function<void()> callback, const std::string& reason) {
    // Returning before anything is written keeps the record of the previous ad intact.
    if (!IsInterstitialAdReady())
        return;
    // Stored before the host is called, because OnInterstitialAdDisplay and OnInterstitialAdHidden
    // read this state and would otherwise find the previous ad's reason and callback.
    isInterstitialAdPlaying = true;
    WatchInterstitialCompletedAction = std::move(callback);
    watchInterstitialReason = reason;
    CrossAndroid::Instance()->ShowInterstitialAd();
}

bool AdController::IsRewardedAdReady() {
    return CrossAndroid::Instance()->IsRewardedAdReady();
}

void AdController::ShowRewardedAd(std::function<void()> watchCompletedAction, const std::string& reason) {
    if (!IsRewardedAdReady())
        return;
    isRewardAdPlaying = true;
    // Opens the new video for payment; left true from the last one, it would make OnUserRewarded
    // return without paying.
    isRewardGranted = false;
    WatchVideoCompletedAction = std::move(watchCompletedAction);
    watchVideoReason = reason;
    CrossAndroid::Instance()->ShowRewardedAd();
}

void AdController::InitNativeAd(const std::string& nativeAdConfig) {
    CrossAndroid::Instance()->InitNativeAd(nativeAdConfig);
}

bool AdController::IsNativeAdReady() {
    return CrossAndroid::Instance()->IsNativeAdReady();
}

bool AdController::IsNativeAdPlaying() {
    return CrossAndroid::Instance()->IsNativeAdPlaying();
}

void AdController::ShowNativeAd(const NativeAdDisplayConfig& placement) {
    std::string jsonStr = placement.ToJson();
    // Straight to the engine's error channel: this dump is kept even when the game's log is silenced.
    engine::Log::Error("AdController:ShowNativeAd jsonStr is :" + jsonStr);
    CrossAndroid::Instance()->ShowNativeAd(jsonStr);
}

void AdController::HideNativeAd() {
    CrossAndroid::Instance()->HideNativeAd();
}

void AdController::OnBannerAdLoadState(bool loaded) {
    // The flag is never lowered by a later report, only by Reset: the reports true, false, true
    // raise the event once.
    if (loaded && !isBannerLoaded) {
        isBannerLoaded = true;
        OnBannerFirstLoaded.Invoke();
    }
}

void AdController::OnInterstitialAdLoadState(bool) {}

void AdController::OnRewardedAdLoadState(bool loaded) {
    // A failed load raises nothing; listeners hear only of a load or a closing.
    if (loaded)
        OnRewardAdStateChanged.Invoke();
}

void AdController::OnInterstitialAdDisplay() {
    // For an interstitial shown at level start this sends {"placement":"game_start"}.
    AnalysisController::TraceEvent("ad_inter", nlohmann::ordered_json{{"placement", watchInterstitialReason}});
    // AdHelper::OnApplicationResume consumes this flag, so returning from the ad does not ask for
    // another one.
    caseAdPauseApp = true;
}

void AdController::OnInterstitialAdHidden() {
    // Lowered before the action runs: an action that shows the next interstitial raises the flag
    // again, and clearing it afterwards would erase that.
    isInterstitialAdPlaying = false;
    RunStoredAction(WatchInterstitialCompletedAction);
}

void AdController::OnRewardedAdDisplay() {
    AnalysisController::TraceEvent("ad_video", nlohmann::ordered_json{{"placement", watchVideoReason}});
    caseAdPauseApp = true;
}

void AdController::OnRewardedAdComplete() {}

void AdController::OnRewardedAdHidden(bool) {
    // Lowered before the event, so listeners that ask IsRewardedAdPlaying get false. Closing pays
    // nothing; that is left to OnUserRewarded.
    isRewardAdPlaying = false;
    OnRewardAdStateChanged.Invoke();
}

void AdController::OnUserRewarded() {
    // One video pays once. Marked before the callback runs, so that a callback that shows the next
    // video leaves that one payable.
    if (isRewardGranted)
        return;
    isRewardGranted = true;
    RunStoredAction(WatchVideoCompletedAction);
}

void AdController::OnNativeAdLoaded() {
    OnNativeAdLoadedEvent.Invoke();
}

void AdController::Reset() {
    caseAdPauseApp = false;
    // Listeners of the old run are dropped here and have to register again.
    OnBannerFirstLoaded.Clear();
    OnRewardAdStateChanged.Clear();
    OnNativeAdLoadedEvent.Clear();
    // Assigning nullptr also destroys whatever the callback had captured.
    WatchVideoCompletedAction = nullptr;
    isRewardGranted = false;
    WatchInterstitialCompletedAction = nullptr;
    watchVideoReason.clear();
    watchInterstitialReason.clear();
    isBannerLoaded = false;
    isInterstitialAdPlaying = false;
    isRewardAdPlaying = false;
}
