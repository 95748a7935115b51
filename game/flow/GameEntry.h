// The boot object of the game's only scene. At the end of the frame in which it starts, it runs the
// boot steps in their fixed order; it also reacts when the app comes back to the foreground.
#pragma once

#include "game/flow/BuildInfo.h"
#include "game/foundation/Singletons.h"

#include <functional>
#include <string>

class GameEntry : public SingletonComponent<GameEntry> {
public:
    // The build record; empty until the boot reads the "BuildInfo" resource.
    static inline BuildInfo buildInfo;
    // Told about each boot step as it runs (number, what it did). The headless program prints
    // these: the boot silences the game's own log.
    static inline std::function<void(int step, const std::string& what)> onBootStep;

    // Boot steps 10 and 11: every button click then vibrates for the persisted ClickVibrator time
    // and plays the click sound (ButtonExtension). The widget gallery installs them too.
    static void InstallClickVibratorHook();
    static void InstallClickSoundHook();

    void Start() override;
    void OnDestroy() override;

    bool Booted() const { return booted_; }
    // Times the app came back to the foreground and the resume routine ran.
    int ResumeCount() const { return resumeCount_; }

private:
    engine::Routine BootRoutine();
    engine::Routine ResumeRoutine();
    void RunBootSteps();
    void Report(int step, const std::string& what);

    bool booted_ = false;
    int resumeCount_ = 0;
    int pauseListener_ = 0;
};
