// The boot object of the game's only scene. At the end of the frame in which it starts, it runs the
// boot steps in their fixed order; it also reacts when the app comes back to the foreground.
//
// A step that fails (throws) ends the boot there: the error goes to the engine's log, the step is
// reported as failed, BootError() holds why, and the runtime is asked to quit, so the program
// stops with that error instead of running a half-booted game.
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

    void Start() override;
    void OnDestroy() override;

    bool Booted() const { return booted_; }
    // "boot step 9 failed: ..." once a step failed; empty otherwise.
    const std::string& BootError() const { return bootError_; }
    // Times the app came back to the foreground and the resume routine ran.
    int ResumeCount() const { return resumeCount_; }

private:
    engine::Routine BootRoutine();
    engine::Routine ResumeRoutine();
    void RunBootSteps();
    // Runs one step; its result is what it did. False (the boot failed) when it throws.
    bool RunStep(int step, const std::function<std::string()>& body);
    void Report(int step, const std::string& what);

    bool booted_ = false;
    std::string bootError_;
    int resumeCount_ = 0;
    int pauseListener_ = 0;
};
