/*
 * Boots the game in a fixed list of steps and keeps asking for the server time until it gets one.
 * Start schedules the boot for the end of the frame and registers the listener that handles a
 * return to the foreground. RunBootSteps passes each step through RunStep, which reports the
 * result or turns an exception into Stop, and Stop records the reason and ends the run. The last
 * boot step, a resume and a retry share RequestUnixTime, whose callback stores the time or
 * schedules one next try.
 */
#include "game/flow/GameEntry.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/io/Resources.h"
#include "engine/physics/Physics.h"
#include "game/flow/GameController.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/foundation/SoundController.h"
#include "game/persistence/PlayerData.h"
#include "game/persistence/PlayerSettings.h"
#include "game/localization/LanguageData.h"
#include "game/net/HttpTask.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/platform/AdHelper.h"
#include "game/platform/PlatformController.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

void GameEntry::Start() {
    StartRoutine(BootRoutine());
    // The listener belongs to the runtime and may be called when this component is gone, so it
    // holds a Ref and tests it before use.
    engine::Ref<GameEntry> self(this);
    pauseListener_ = GetNode().GetRuntime().AddPauseListener([self](bool paused) {
        // Going to the background does nothing; coming back runs the resume routine.
        if (!paused && self) self->StartRoutine(self->ResumeRoutine());
    });
}

void GameEntry::OnDestroy() {
    // Zero means that Start has not registered a listener, so there is nothing to remove.
    if (pauseListener_) GetNode().GetRuntime().RemovePauseListener(pauseListener_);
}

engine::Routine GameEntry::BootRoutine() {
    co_await engine::EndOfFrame();
    RunBootSteps();
}

engine::Routine GameEntry::ResumeRoutine() {
    co_await engine::EndOfFrame();
    ++resumeCount_;
    AdHelper::OnApplicationResume();
    RequestUnixTime();
}

void GameEntry::RequestUnixTime() {
    // The answer arrives through a callback, possibly after the component is destroyed; the Ref is
    // tested there before the call.
    engine::Ref<GameEntry> self(this);
    NetManager::Instance()->GetUnixTime([self](HttpTask& task) {
        if (self) self->RequestUnixTimeCallback(task);
    });
}

void GameEntry::RequestUnixTimeCallback(HttpTask& task) {
    if (task.StatusCode() == 200) {
        std::string body = task.DataAsText();
        int64_t seconds = 0;
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), seconds);
        // The whole body must be one number: "1700000000" passes, but "1700000000" followed by a
        // line break leaves end short of the last byte and is refused. An empty body or a number
        // too large for 64 bits is refused as well.
        if (ec == std::errc() && end == body.data() + body.size() && !body.empty()) {
            UserInfo::SetTs(seconds * 1000);
            // The next failure, perhaps hours later, starts again from the shortest wait.
            timeRetrySeconds_ = FirstTimeRetrySeconds;
            return;
        }
        // An unreadable answer falls through to the same retry as a refused request.
        engine::Log::Error("GameEntry::RequestUnixTimeCallback(): the server time is not a decimal number");
    }
    // A second failure while a retry waits (the resume asks too) does not start another chain.
    if (timeRetryWaiting_) return;
    // The wait is taken before the doubling, so failures in a row wait 1, 2, 4, 8 and 16 seconds,
    // then 30, where the cap replaces 32.
    float wait = timeRetrySeconds_;
    timeRetrySeconds_ = std::min(timeRetrySeconds_ * 2, LongestTimeRetrySeconds);
    StartRoutine(RetryUnixTimeRoutine(wait));
}

engine::Routine GameEntry::RetryUnixTimeRoutine(float seconds) {
    timeRetryWaiting_ = true;
    // Real time keeps running at time scale 0, so a paused level does not hold up the retry.
    co_await engine::WaitForSecondsRealtime(seconds);
    // Cleared before the request goes out, because the callback schedules nothing while the flag
    // is set, and a failure of this try must be able to start the next wait.
    timeRetryWaiting_ = false;
    RequestUnixTime();
}

// The hook is assigned, not added, so installing it again replaces the earlier one and a click
// still vibrates once.
void GameEntry::InstallClickVibratorHook() {
    // The duration is read at each click: the debug console may change it during the run.
    ButtonExtension::onClickVibratorAction = [] {
        PlatformController::Vibrator(0, PlayerData::ClickVibrator().Value(), -1);
    };
}

void GameEntry::InstallClickSoundHook() {
    ButtonExtension::onClickSoundAction = [] { SoundController::Instance()->PlaySound(SoundType::Click, false, 1); };
}

void GameEntry::Report(int step, const std::string& what) {
    // The listener is optional, and calling an empty std::function would throw.
    if (onBootStep) onBootStep(step, what);
}

bool GameEntry::RunStep(int step, const std::function<std::string()>& body) {
    try {
        // The body runs first and its returned text becomes the report, so a step that throws is
        // reported only as failed, from the catch below.
        Report(step, body());
        return true;
    } catch (const std::exception& e) {
        // The engine's log, not Dbg: the first step has silenced the game's own log.
        Report(step, std::string("failed: ") + e.what());
        Stop(fmt::format("boot step {} failed: {}", step, e.what()));
        return false;
    }
}

void GameEntry::Stop(const std::string& why, float afterSeconds) {
    // Later calls still log and ask to quit, but BootError() keeps the first reason, which is
    // usually the cause of the others.
    if (bootError_.empty())
        bootError_ = why;
    engine::Log::Error("GameEntry: " + why);
    if (afterSeconds > 0)
        StartRoutine(QuitAfter(afterSeconds));
    else
        GetNode().GetRuntime().RequestQuit();
}

engine::Routine GameEntry::QuitAfter(float seconds) {
    co_await engine::WaitForSecondsRealtime(seconds);
    GetNode().GetRuntime().RequestQuit();
}

void GameEntry::RunBootSteps() {
    // The steps run in array order; the number is only the label used in reports and errors. The
    // order matters: step 2 sets the text language before step 12 opens a window, and step 8 fills
    // buildInfo before step 9 reads it.
    const std::pair<int, std::function<std::string()>> steps[] = {
        {1,
         [] {
             Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
             return std::string("log level set to NOLOG");
         }},
        {2,
         [] {
             PlatformController::Init();
             // The language is the player's choice, else the device's; the text faces follow it from
             // the first frame on, as do the player's text size and motion settings.
             PlayerSettings::Apply();
             LanguageData::ApplyTextLanguage();
             return "device services started (the host was told the game is ready); texts in " +
                    LanguageData::TextLanguageCode(LanguageData::CurLanguage());
         }},
        {3,
         [] {
             int notch = PlatformController::GetNotchHeight();
             // A notch of 80 passes -80; with no notch the offset is left alone.
             if (notch > 0) UIFrameWork::UIManager::Instance()->AdjustOffsetMax(static_cast<float>(-notch));
             return fmt::format("screen notch height {}", notch);
         }},
        {4,
         [] {
             engine::Application::SetTargetFrameRate(60);
             return std::string("target frame rate 60");
         }},
        {5,
         [] {
             Dbg::SetEnableProfile(false);
             return std::string("profiling off");
         }},
        {6,
         [] {
             // Multiplies whatever gravity is set now, so a second run would double it again:
             // -9.81 becomes -19.62, then -39.24.
             engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
             engine::Vector3 g = engine::Physics::Gravity();
             return fmt::format("gravity doubled to ({}, {}, {})", g.x, g.y, g.z);
         }},
        {7,
         [] {
             GameController::Instance()->InitGame();
             return fmt::format("game controller initialised (state {})", ToString(GameController::Instance()->State));
         }},
        {8,
         [] {
             auto record = ResourceManager::LoadResource<engine::TextAsset>("BuildInfo", false);
             // A missing or unreadable record does not throw, so the boot goes on with the default
             // buildInfo, and step 9 then passes on build number 0.
             if (!record) return std::string("build record missing (resource \"BuildInfo\")");
             std::string error;
             auto info = BuildInfo::FromJson(record->Text(), &error);
             if (!info) {
                 engine::Log::Error(error);
                 return "build record unreadable: " + error;
             }
             buildInfo = *info;
             return fmt::format("build record: version {} (build {})", buildInfo.GameVersion,
                                buildInfo.InternalGameVersion);
         }},
        {9,
         [] {
             PlayerData::RecordInstallVersion(buildInfo.InternalGameVersion);
             return fmt::format("install version {}", PlayerData::InstallVersion.Value());
         }},
        {10,
         [] {
             InstallClickVibratorHook();
             return fmt::format("button clicks vibrate for the persisted ClickVibrator time (now {} ms)",
                                PlayerData::ClickVibrator().Value());
         }},
        {11,
         [] {
             InstallClickSoundHook();
             return std::string("button clicks play the click sound");
         }},
        {12,
         [] {
             UIFrameWork::UIManager::Instance()->ShowWindow("LoadingWindow");
             return std::string("loading screen opened");
         }},
        {13,
         [] {
             SoundController* sound = SoundController::Instance();
             // Music that is off or has no clip is only reported; the game boots without sound.
             if (!sound->IsMusicOn()) return std::string("music is switched off");
             sound->PlayMusic();
             engine::AudioSource* music = sound->musicAudioSource;
             if (!music || !music->Clip()) return std::string("music not started: its clip is missing");
             return std::string(music->IsPlaying() ? "music started" : "music not started");
         }},
        {14,
         [this] {
             // The step only sends the request. A failed answer goes to the retry in the callback
             // and cannot fail the boot.
             RequestUnixTime();
             return "server time asked from " + NetManager::GameUrl::unixTime;
         }},
    };
    // The first failed step ends the loop, so the later steps do not run and booted_ stays false.
    for (const auto& [step, body] : steps)
        if (!RunStep(step, body)) return;
    booted_ = true;
}
