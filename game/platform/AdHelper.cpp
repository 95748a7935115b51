#include "game/platform/AdHelper.h"

#include "engine/io/Prefs.h"
#include "game/platform/AdController.h"

void AdHelper::OnStartGame() {
    // The persisted current level (key "CurLevel", 1 on a fresh install).
    if (engine::PlayerPrefs::GetInt("CurLevel", 1) > 2)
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
        AdController::caseAdPauseApp = false;
        return;
    }
    AdController::ShowInterstitialAd("app_resume");
}

void AdHelper::OnRemove40Group() {
    AdController::ShowInterstitialAd("remve_40");
}
