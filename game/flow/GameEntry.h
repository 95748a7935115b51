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

class HttpTask;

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

    // Asks the time service for the server clock (RequestUnixTimeCallback gets the answer).
    void RequestUnixTime();
    // Stores the server time (seconds × 1000 into UserInfo::Ts); a refused or failed request is
    // asked again after 1 s, then 2, 4, ... up to 30 s between tries, without limit.
    void RequestUnixTimeCallback(HttpTask& task);
    static constexpr float FirstTimeRetrySeconds = 1;
    static constexpr float LongestTimeRetrySeconds = 30;
    // The wait before the next try after a failure.
    float TimeRetrySeconds() const { return timeRetrySeconds_; }
    // "boot step 9 failed: ..." once a step failed, or why the start-up could not go on; empty
    // otherwise.
    const std::string& BootError() const { return bootError_; }
    // Ends the run with `why` (the first one given is kept), at once or after `afterSeconds` of real
    // time (a message on the screen stands that long): the program prints it and exits with 1.
    void Stop(const std::string& why, float afterSeconds = 0);
    // Times the app came back to the foreground and the resume routine ran.
    int ResumeCount() const { return resumeCount_; }

private:
    engine::Routine BootRoutine();
    engine::Routine ResumeRoutine();
    engine::Routine RetryUnixTimeRoutine(float seconds);
    engine::Routine QuitAfter(float seconds);
    void RunBootSteps();
    // Runs one step; its result is what it did. False (the boot failed) when it throws.
    bool RunStep(int step, const std::function<std::string()>& body);
    void Report(int step, const std::string& what);

    bool booted_ = false;
    std::string bootError_;
    int resumeCount_ = 0;
    int pauseListener_ = 0;
    float timeRetrySeconds_ = FirstTimeRetrySeconds;
    bool timeRetryWaiting_ = false;
};
