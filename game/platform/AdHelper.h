// The fixed moments at which the game shows an interstitial, each with its own reason.
#pragma once

class AdHelper {
public:
    // A level is started from the main or the success screen; only from level 3 on.
    static void OnStartGame();
    // The player restarts after failing.
    static void OnRestartGame();
    // The settings window is closed by its close button.
    static void OnCloseSettingWindow();
    // The app is back in the foreground (one frame after resuming); shows nothing when the pause
    // was caused by an ad.
    static void OnApplicationResume();
    // Every 40th group of three removed in a run.
    static void OnRemove40Group();
};
