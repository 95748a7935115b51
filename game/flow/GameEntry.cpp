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

void GameEntry::Start() {
    StartRoutine(BootRoutine());
    engine::Ref<GameEntry> self(this);
    pauseListener_ = GetNode().GetRuntime().AddPauseListener([self](bool paused) {
        // Going to the background does nothing; coming back runs the resume routine.
        if (!paused && self) self->StartRoutine(self->ResumeRoutine());
    });
}

void GameEntry::OnDestroy() {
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
        if (ec == std::errc() && end == body.data() + body.size() && !body.empty()) {
            UserInfo::SetTs(seconds * 1000);
            timeRetrySeconds_ = FirstTimeRetrySeconds;
            return;
        }
        Dbg::LogError("GameEntry::RequestUnixTimeCallback(): the server time is not a decimal number");
    }
    // A second failure while a retry waits (the resume asks too) does not start another chain.
    if (timeRetryWaiting_) return;
    float wait = timeRetrySeconds_;
    timeRetrySeconds_ = std::min(timeRetrySeconds_ * 2, LongestTimeRetrySeconds);
    StartRoutine(RetryUnixTimeRoutine(wait));
}

engine::Routine GameEntry::RetryUnixTimeRoutine(float seconds) {
    timeRetryWaiting_ = true;
    co_await engine::WaitForSecondsRealtime(seconds);
    timeRetryWaiting_ = false;
    RequestUnixTime();
}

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
    if (onBootStep) onBootStep(step, what);
}

void GameEntry::RunBootSteps() {
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    Report(1, "log level set to NOLOG");

    PlatformController::Init();
    // The language follows the device; the text faces follow the language from the first frame on.
    LanguageData::ApplyTextLanguage();
    Report(2, "device services started (the host was told the game is ready); texts in " +
                  LanguageData::TextLanguageCode(LanguageData::CurLanguage()));

    int notch = PlatformController::GetNotchHeight();
    if (notch > 0) UIFrameWork::UIManager::Instance()->AdjustOffsetMax(static_cast<float>(-notch));
    Report(3, fmt::format("screen notch height {}", notch));

    engine::Application::SetTargetFrameRate(60);
    Report(4, "target frame rate 60");

    Dbg::SetEnableProfile(false);
    Report(5, "profiling off");

    engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
    engine::Vector3 g = engine::Physics::Gravity();
    Report(6, fmt::format("gravity doubled to ({}, {}, {})", g.x, g.y, g.z));

    GameController::Instance()->InitGame();
    Report(7, fmt::format("game controller initialised (state {})", ToString(GameController::Instance()->State)));

    auto record = ResourceManager::LoadResource<engine::TextAsset>("BuildInfo", false);
    std::string error;
    if (!record) {
        Report(8, "build record missing (resource \"BuildInfo\")");
    } else if (auto info = BuildInfo::FromJson(record->Text(), &error)) {
        buildInfo = *info;
        Report(8, fmt::format("build record: version {} (build {})", buildInfo.GameVersion, buildInfo.InternalGameVersion));
    } else {
        engine::Log::Error(error);
        Report(8, "build record unreadable: " + error);
    }

    PlayerData::RecordInstallVersion(buildInfo.InternalGameVersion);
    Report(9, fmt::format("install version {}", PlayerData::InstallVersion.Value()));

    InstallClickVibratorHook();
    Report(10, fmt::format("button clicks vibrate for the persisted ClickVibrator time (now {} ms)",
                           PlayerData::ClickVibrator().Value()));

    InstallClickSoundHook();
    Report(11, "button clicks play the click sound");

    UIFrameWork::UIManager::Instance()->ShowWindow("LoadingWindow");
    Report(12, "loading screen opened");

    SoundController* sound = SoundController::Instance();
    if (sound->IsMusicOn()) sound->PlayMusic();
    Report(13, sound->IsMusicOn() ? "music started" : "music is switched off");

    RequestUnixTime();
    Report(14, "server time asked from " + NetManager::GameUrl::unixTime);

    booted_ = true;
}
