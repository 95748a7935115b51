/*
 * Turns moments of the game into interstitial requests, each with a reason that AdController keeps
 * and traces when the ad is displayed. A request made while no interstitial is ready is simply
 * dropped.
 */
#include "game/platform/AdHelper.h"

#include "game/persistence/PlayerData.h"
#include "game/platform/AdController.h"

void AdHelper::OnStartGame() {
    if (PlayerData::CurLevel().Value() > 2)
        AdController::ShowInterstitialAd("game_start");
}

void AdHelper::OnRestartGame() {
    AdController::ShowInterstitialAd("game_restart");
}

void AdHelper::OnCloseSettingWindow() {
    AdController::ShowInterstitialAd("close_setting");
}

void AdHelper::OnApplicationResume() {
    if (AdController::caseAdPauseApp) {
        // Used up by one resume, so the next one without an ad shows an interstitial again.
        AdController::caseAdPauseApp = false;
        return;
    }
    AdController::ShowInterstitialAd("app_resume");
}

void AdHelper::OnRemove40Group() {
    AdController::ShowInterstitialAd("remve_40");
}
