#include "app/GameApp.h"

#include "app/AutoPlayer.h"
#include "app/AutoplayRun.h"
#include "app/FrameClock.h"
#include "app/FrameStats.h"
#include "app/HostOptions.h"
#include "app/LevelStart.h"
#include "app/OptionChecks.h"
#include "app/Replay.h"
#include "app/WindowOpener.h"
#include "app/SavedWindowPlacement.h"
#include "app/ScriptedPress.h"
#include "app/WindowHostPresenter.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/io/DataDir.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/Window.h"
#include "game/devtools/Cheat.h"
#include "game/devtools/DebugConsole.h"
#include "game/flow/GameController.h"
#include "game/flow/GameEntry.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"
#include "game/persistence/PlayerData.h"
#include "game/tables/GameData.h"
#include "game/screens/LoadingWindow.h"
#include "game/ui/WidgetGallery.h"
#include "host/DesktopHost.h"
#include "engine/net/WebRequest.h"
#include "server/lib/GameServer.h"
#include "trayfall/BuildSettings.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif
#include <limits>
#include <ostream>
#include <string_view>
#include <thread>
#include <map>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer checks at exit, after the window has closed and SDL has unloaded the GL driver
// (Mesa's DRI module): what the driver kept for the process then reads as a leak in a module
// that no longer exists, which no suppression can name. A sanitizer build keeps the driver
// loaded, so its memory stays reachable (and, were it ever leaked, named for cmake/lsan.supp).
void KeepGlDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so")) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#endif

} // namespace

void AddAppOptions(CLI::App& cli, AppOptions& o) {
    cli.add_flag("--headless", o.headless, "run without a window (the default when there is no display)");
    cli.add_option("--frames", o.frames, "stop after N frames")->check(WholeNumberFrom(0, "a frame count"));
    cli.add_option("--seconds", o.seconds, "stop after S seconds of frame time (with --frames: whichever comes first)")
        ->check(SecondsUpTo());
    cli.add_flag("--stats", o.stats, "print the median and 99th percentile of each frame phase at exit");
    cli.add_flag("--print-prefs", o.printPrefs, "list every saved value (with --data-dir) and exit");
    cli.add_option("--print-level", o.printLevel, "print the composed item ids of level N (with --seed) and exit")
        ->check(WholeNumberFrom(1, "a level number"));
    cli.add_option("--data-dir", o.dataDir, "folder of the saved game (default: the per-user data folder)");
    cli.add_option("--seed", o.seed, "seed of the shared random generator (repeatable runs)");
    cli.add_option("--log", o.logFile, "also write the engine log to this file");
    cli.add_option("--assets", o.assetsDir, "assets folder (default: share/trayfall beside the program)");
    cli.add_option("--window", o.window, "window size WxH in points (default: as the window was left, else 540x960)");
    cli.add_option("--screenshot", o.screenshot, "write the last rendered frame to FILE as PNG (with a window)");
    cli.add_flag("--gallery", o.gallery, "show the widget gallery instead of the game");
    cli.add_option("--level", o.level, "start level N right after the boot (saves N as the level to play)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--open-window", o.openWindow,
                   "developer's run: open the window NAME (such as WheelWindow) once the boot has signed in");
    cli.add_flag("--autoplay", o.autoplay,
                 "the player program plays from the loading screen on (with --level: that level alone)");
    cli.add_option("--levels", o.levels,
                   "with --autoplay: the levels to play, A-B (default: all); the run starts from the save's next "
                   "level")
        ->type_name("A-B");
    cli.add_option("--min-time-left", o.minTimeLeft,
                   "with --autoplay: exit with 3 when a level of the range is lost, won with less than PERCENT % of "
                   "its time left, or not reached")
        ->check(CLI::Range(0.0, 100.0))
        ->type_name("PERCENT");
    cli.add_option("--soak", o.soak,
                   "with --autoplay: play N levels in all, the range over and over (after its last level the save's "
                   "next level goes back to its first)")
        ->check(WholeNumberFrom(1, "a number of levels"));
    AddHostOptions(cli, o.host);
    cli.add_option("--server", o.server, "game server origin (default: the reference server, run inside the game)");
    cli.add_option("--time-server", o.timeServer, "time service origin (default: the game server's)");
    cli.add_option("--console", o.console,
                   "developer's debug console, open on PANEL (fps, log, data, memory, system, screen, quality, "
                   "environment, timings; default fps); F1 hides and shows it")
        ->expected(0, 1)
        ->type_name("[PANEL]");
    cli.add_option("--press", o.press,
                   "press the button at WINDOW/PATH once that window is shown (repeatable; one a second, in order)")
        ->type_name("WINDOW/PATH");
    cli.add_option("--record", o.record,
                   "write the run's input, seeds and frame times to FILE (from a new save), for --replay")
        ->type_name("FILE");
    cli.add_option("--replay", o.replay,
                   "play the recording FILE back headless and print the digest of its end state")
        ->type_name("FILE");
    cli.add_option("--end-state", o.endState,
                   "with --record or --replay: also write the end state the digest is taken of to FILE")
        ->type_name("FILE");
}

namespace {

// A headless level without a limit stops after this much game time even if it never ends.
constexpr double LevelRunLimitSeconds = 1200;
// A run of the player program stops when no level has ended in this much game time (it waits for
// energy at most a few minutes at a time, so play has stood still).
constexpr double AutoplayStandstillSeconds = 3 * 3600;

// The reference server inside the game: loopback only, a free port, its database and access log in
// the data folder. None (and the reason on `out`) when it cannot start.
struct EmbeddedServer {
    std::unique_ptr<server::GameServer> server;
    std::shared_ptr<std::ofstream> log;
    std::shared_ptr<std::mutex> logMutex = std::make_shared<std::mutex>();
};

// With `frameClockSeed` the server's clock is the device clock, which then follows the frame clock,
// and its draws come from that seed; a recording or replay `session` pins the server's clock and
// draws itself.
std::optional<EmbeddedServer> StartEmbeddedServer(const fs::path& dataDir, std::optional<uint32_t> frameClockSeed,
                                                  std::ostream& out, const ReplaySession* session) {
    EmbeddedServer e;
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    server::ServerOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.workers = 4;
    o.keepAliveSeconds = 1; // the game's exit waits for its own idle connection
    o.database = (dataDir / "server.db").string();
    o.payloadKeyHex = buildsettings::PayloadKeyHex;
    if (session) session->PinServer(o.service);
    else if (frameClockSeed) PinServer(o.service, SeedsFrom(*frameClockSeed).server);
    e.log = std::make_shared<std::ofstream>(dataDir / "server-access.log", std::ios::app);
    if (*e.log) {
        o.accessLog = [log = e.log, mutex = e.logMutex](const std::string& line) {
            std::lock_guard lock(*mutex);
            *log << line << '\n' << std::flush;
        };
    }
    std::string error;
    e.server = server::GameServer::Create(o, &error);
    if (!e.server) {
        out << "trayfall: the built-in game server could not start: " << error << "\n";
        return std::nullopt;
    }
    e.server->Start();
    return e;
}


// While it lives, web requests run in lockstep with the frames and the device clock is a manual one
// that starts where a run on the frame clock starts (in UTC); both are the system's again after it,
// whichever way the run ends.
struct PinnedRun {
    PinnedRun() {
        engine::WebRequest::SetLockstep(true);
        engine::Clock::SetManual(FrameClock::StartMs);
        engine::Clock::SetManualUtcOffsetMinutes(0);
    }
    ~PinnedRun() {
        engine::WebRequest::SetLockstep(false);
        engine::Clock::UseSystem();
    }
    PinnedRun(const PinnedRun&) = delete;
    PinnedRun& operator=(const PinnedRun&) = delete;
};

} // namespace

// Headless frames keep to the wall clock, as a phone's frames do: the host's callbacks (the install
// attribution after its delay, the end of an ad) and the server's answers then arrive at the game
// time they would on a device, rather than after the run has raced through all its frames.
void RunHeadless(engine::Runtime& runtime, int frames, double seconds, bool paced) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const double startTime = runtime.Time().unscaledTime;
    for (int64_t ran = 0; !runtime.QuitRequested(); ++ran) {
        double elapsed = runtime.Time().unscaledTime - startTime;
        if ((frames >= 0 && ran >= frames) || (seconds >= 0 && elapsed >= seconds - 1e-9)) break;
        runtime.RunFrames(1);
        if (!paced) continue;
        auto due = std::chrono::duration<double>(runtime.Time().unscaledTime - startTime);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(due));
    }
}

void RunOnFrameClock(engine::Runtime& runtime, FrameClock& clock, host::DesktopHost& host, int frames, double seconds,
                     const std::function<bool()>& done, const std::function<bool()>& idle) {
    const double startTime = runtime.Time().unscaledTime;
    for (int64_t ran = 0; !runtime.QuitRequested() && !(done && done()); ++ran) {
        double elapsed = runtime.Time().unscaledTime - startTime;
        if ((frames >= 0 && ran >= frames) || (seconds >= 0 && elapsed >= seconds - 1e-9)) break;
        clock.Step(&host, idle && idle());
    }
}

void ClearRunState() {
    AutoPlayer::onlyWatches = false;
    engine::host::HostTransport::Reset();
    PlatformController::Reset();
    AnalysisController::Reset();
    AdController::Reset();
    UserInfo::Reset();
}

std::optional<fs::path> FindAssetsDir(const std::string& option, const fs::path& exe) {
    std::error_code ec;
    if (!option.empty()) {
        // Absolute: the bundles are read through file:// addresses, which know no working folder.
        if (fs::is_directory(option, ec)) return fs::absolute(option, ec);
        return std::nullopt;
    }
    fs::path beside = exe.parent_path().parent_path() / "share" / "trayfall";
    if (fs::is_directory(beside, ec)) return beside;
    return std::nullopt;
}

namespace {
// A save that could not be read was moved aside and a fresh one made. The game stops rather than
// register a new account behind the player's back: the account's identity is carried over from the
// moved file when it can still be read, so the next start signs in to the same account.
int StopAfterMovedAside(const fs::path& aside, std::ostream& out) {
    const std::vector<std::string> identity = {"UserId", "UserToken", "InstallId"};
    std::map<std::string, std::string> kept = engine::Prefs::SalvageTexts(aside, identity);
    bool token = kept.count("UserToken") && !kept["UserToken"].empty();
    for (auto& [key, value] : kept)
        engine::PlayerPrefs::SetString(key, value);
    fs::path file = engine::PlayerPrefs::Store().File();
    engine::PlayerPrefs::Close();
    out << "trayfall: the save " << file.string() << " could not be read; it was moved aside to " << aside.string()
        << ".\n";
    if (token)
        out << "trayfall: its login token was carried over into a new save: start again to sign in to the same "
               "account.\n";
    else
        out << "trayfall: no login token could be read from it: the next start registers a new account.\n";
    return 1;
}
} // namespace

namespace {
int RunGameOrThrow(const AppOptions& given, const fs::path& exe, std::ostream& out) {
    // A recording pins what makes a run differ from the next; a replay takes its options from one.
    AppOptions options = given;
    bool refused = false;
    std::unique_ptr<ReplaySession> session = ReplaySession::Prepare(options, out, refused);
    if (refused) return 1;
    if (!options.logFile.empty() && !engine::Log::SetFile(options.logFile)) {
        out << "trayfall: cannot open the log file " << options.logFile << "\n";
        return 1;
    }
    auto assets = FindAssetsDir(options.assetsDir, exe);
    if (!assets) {
        out << "trayfall: no assets folder " << (options.assetsDir.empty() ? "beside the program" : options.assetsDir)
            << " (build the project, or pass --assets DIR)\n";
        return 1;
    }
    engine::Resources::SetRoot(*assets / "Resources");
    if (options.seed) engine::Random::InitState(*options.seed);
    if (std::string error; options.level > 0 && !LevelExists(options.level, error)) {
        out << "trayfall --level: " << error << "\n";
        return 1;
    }
    // The player program's run over levels (autoplay without a level).
    std::optional<LevelRange> autoplayRange;
    if (options.autoplay && options.level == 0) {
        std::string error;
        int levelCount = 0;
        try {
            levelCount = static_cast<int>(GameData::LevelInfoDic().size());
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (error.empty())
            autoplayRange = ParseLevelRange(options.levels.empty() ? fmt::format("1-{}", levelCount) : options.levels,
                                            levelCount, error);
        if (!autoplayRange) {
            out << "trayfall --levels: " << error << "\n";
            return 1;
        }
    }

    // Without its save the game does not run: progress kept in memory would be lost at exit.
    fs::path dataDir = engine::DataDir::Resolve(options.dataDir);
    std::string saveError;
    if (!engine::PlayerPrefs::Open(dataDir, &saveError)) {
        out << "trayfall: cannot open the save: " << saveError << "\n";
        return 1;
    }
    if (fs::path aside = engine::PlayerPrefs::Store().MovedAsideTo(); !aside.empty())
        return StopAfterMovedAside(aside, out);
    if (autoplayRange && PlayerData::CurLevel().Value() > autoplayRange->first) {
        out << fmt::format("trayfall --autoplay: the save in {} is at level {}, past level {}; levels won cannot be "
                           "played again (start from another --data-dir)\n",
                           dataDir.string(), PlayerData::CurLevel().Value(), autoplayRange->first);
        engine::PlayerPrefs::Close();
        return 1;
    }
    // A headless player program races through frames; the device clock, the embedded server's clock
    // and the host's delays then follow the frame clock, so a day of play is a day on every clock.
    bool windowed = !options.headless && engine::platform::HasDisplay();
    bool frameClock = options.autoplay && !windowed;
    if (session) frameClock = session->UseFrameClock(frameClock);
    AutoPlayer::onlyWatches = false;
    if (session && options.autoplay) {
        if (session->IsReplay()) AutoPlayer::onlyWatches = true;
        else session->NotePlayer(autoplayRange ? autoplayRange->first : 0, autoplayRange ? autoplayRange->last : 0);
    }
    // Such a run is repeatable from its seed alone: the clocks start at one moment, the server's and
    // the host's draws come from the seed, and the web requests run in lockstep with the frames, so
    // each answer arrives at a frame fixed by the run's own course (a recording pins all that itself).
    std::optional<uint32_t> frameClockSeed;
    std::optional<PinnedRun> pinned;
    if (frameClock && !session) {
        // The tables as shipped: composing a level shuffles the item groups in place, so the tables
        // an earlier run in this process used would compose other levels.
        GameData::Unload();
        frameClockSeed = options.seed ? *options.seed : std::random_device()();
        engine::Random::InitState(*frameClockSeed);
        out << "trayfall: seed " << *frameClockSeed << "\n";
        options.host.seed = SeedsFrom(*frameClockSeed).host;
        pinned.emplace();
    }

    // The game server: another one when named, else the reference server inside the game.
    std::optional<EmbeddedServer> embedded;
    std::string serverOrigin = options.server;
    if (serverOrigin.empty()) {
        embedded = StartEmbeddedServer(dataDir, frameClockSeed, out, session.get());
        if (!embedded) return 1;
        serverOrigin = embedded->server->Origin();
        out << "trayfall: game server " << serverOrigin << " (built in; database "
            << (dataDir / "server.db").string() << ")\n";
    } else {
        out << "trayfall: game server " << serverOrigin << "\n";
    }
    NetManager::GameUrl::Build(serverOrigin, options.timeServer.empty() ? serverOrigin : options.timeServer);

    engine::Runtime runtime;
    std::optional<FrameClock> frameClockState; // before the first frame and the first request
    if (frameClock) frameClockState.emplace(runtime, engine::Clock::NowMs());
    // The host activity stand-in, published before the boot's handshake looks for it.
    host::DesktopHostOptions hostOptions = options.host;
    if (frameClock) hostOptions.clock = [&frameClockState] { return frameClockState->Seconds(); };
    auto desktopHost = StartDesktopHost(hostOptions, options.dataDir, runtime);
    if (session) session->Attach(runtime, desktopHost);
    out << "trayfall: assets " << assets->string() << "\n";
    out << "trayfall: save " << (dataDir / engine::PlayerPrefs::FileName).string() << "\n";
    GameEntry::onBootStep = [&out](int step, const std::string& what) {
        out << "boot " << step << ": " << what << "\n";
    };
    LoadingWindow::onProgress = [&out](const std::string& what) { out << "loading: " << what << "\n"; };
    // Real sound with a window someone looks at; headless and offscreen runs keep the null device,
    // whose virtual playback time behaves the same.
    const char* videoDriver = std::getenv("SDL_VIDEODRIVER");
    bool offscreen = videoDriver && (std::string(videoDriver) == "offscreen" || std::string(videoDriver) == "dummy");
    if (windowed && !offscreen) engine::AudioDevice::OpenSdl();
    if (options.console) {
        auto panel = Cheat::PanelByName(options.console->empty() ? "fps" : *options.console);
        if (!panel) {
            out << "trayfall: --console takes one of fps, log, data, memory, system, screen, quality, environment, "
                   "timings\n";
            return 1;
        }
        if (!windowed) out << "trayfall: --console needs a window; this run only collects the log\n";
        DebugConsole::Start(*panel);
    }

    // The game's only scene (camera, light, UI root with its canvases, layers and masks, the three
    // scene windows), then its boot object; everything else is created from those.
    if (auto scene = engine::Resources::Load<engine::PrefabAsset>("Scenes/Game")) {
        try {
            scene->Instantiate();
        } catch (const engine::PrefabError& e) {
            out << "trayfall: the scene is broken: " << e.what() << "\n";
            return 1;
        }
    } else {
        out << "trayfall: the scene \"Scenes/Game\" is missing from " << assets->string() << "\n";
        return 1;
    }
    engine::Ref<LevelStarter> levelStarter;
    AutoplayRun autoplay;
    if (options.gallery) {
        WidgetGallery::onProgress = [&out](const std::string& what) { out << "gallery: " << what << "\n"; };
        WidgetGallery::Instance();
    } else {
        GameEntry::Instance();
        if (options.level > 0) levelStarter = StartLevelAfterBoot(options.level, out, options.autoplay);
        if (autoplayRange) autoplay = StartAutoplayRun(*autoplayRange, options.soak, out, options.onLevelEnd);
        PressAfterShown(options.press, out);
    }
    if (!options.openWindow.empty()) {
        auto* opener = engine::Node::Create("WindowOpener")->AddComponent<WindowOpener>();
        opener->windowName = options.openWindow;
        opener->onProgress = [&out](const std::string& what) { out << "open-window: " << what << "\n"; };
    }

    const double wallStart = engine::MonotonicSeconds();
    int frames = options.frames;
    double seconds = options.seconds;
    // Every frame's timings are kept for the summary: only when it is asked for, since a long
    // session would otherwise hold them all.
    FrameStats stats;
    if (options.stats) stats.Attach(runtime);
    if (windowed) {
        engine::platform::WindowOptions window;
        if (!options.window.empty() && !engine::platform::ParseWindowSize(options.window, window.width, window.height)) {
            out << "trayfall: --window takes WxH, such as 540x960\n";
            return 1;
        }
        // The window opens where the player left it, unless a size is asked for; a recording keeps
        // the save as the run left it, so that its replay ends in the same state.
        if (options.window.empty()) window.placement = SavedWindowPlacement();
        if (!session) window.onClosed = SaveWindowPlacement;
        window.frames = frames;
        window.seconds = seconds;
        window.screenshotPath = options.screenshot;
        // A gallery picture of a fixed frame count shows the same moment on every machine.
        if ((options.gallery || options.autoplay || !options.openWindow.empty()) && frames >= 0) window.fixedDelta = 1.0f / 60.0f;
        // The boot opens the loading screen at the end of the first frame; the window shows from
        // the frame that draws it, so the player never sees the bare scene behind it.
        window.showWhen = [] { return GameEntry::HasInstance() && GameEntry::Instance()->Booted(); };
        if (session) window.onAppPause = session->PauseObserver();
        // The host's ads, banner and vibrations drawn in the window, over the game.
        auto windowPresenter = std::make_shared<WindowHostPresenter>(desktopHost);
        desktopHost->AddPresenter(windowPresenter);
#if defined(__SANITIZE_ADDRESS__)
        // Once the first frame is drawn the driver is loaded.
        int keepDriver = 0;
        keepDriver = runtime.AddHook(engine::FrameHook::Render, [&](float) {
            KeepGlDriverLoaded();
            runtime.RemoveHook(keepDriver);
        });
#endif
        int rc = engine::platform::RunWindowed(runtime, window);
        if (rc == 2) return 1;
        // No window could be made: the run goes on headless, with the console presenter only.
        if (rc != 0) {
            windowed = false;
            desktopHost->RemovePresenter(windowPresenter);
        }
    }
    if (!windowed) {
        if (!options.screenshot.empty()) out << "trayfall: --screenshot needs a window; none is written\n";
        // A recorded run and its replay show the host's ads the same way with and without a window:
        // the ad's overlay takes the touches while it stands, and a close button is there to tap.
        if (session) desktopHost->AddPresenter(std::make_shared<WindowHostPresenter>(desktopHost));
        if (session && session->IsReplay()) {
            session->Play(runtime, frameClockState ? &*frameClockState : nullptr, desktopHost.get());
        } else if (frameClock && autoplay.player) {
            // The run ends when its last level is won, or stops when play stands still that long.
            size_t endingsSeen = 0;
            double lastEndingAt = runtime.Time().unscaledTime;
            auto stuck = [&] {
                size_t ended = autoplay.report->Endings().size();
                double now = runtime.Time().unscaledTime;
                if (ended != endingsSeen) {
                    endingsSeen = ended;
                    lastEndingAt = now;
                }
                return now - lastEndingAt > AutoplayStandstillSeconds;
            };
            RunOnFrameClock(runtime, *frameClockState, *desktopHost, frames, seconds,
                            [&] { return autoplay.player->Finished() || stuck(); },
                            [&] { return autoplay.player->WaitingForEnergy(); });
            if (!autoplay.player->Finished() && frames < 0 && seconds < 0)
                out << fmt::format("autoplay: no level ended in {} h of play; stopped on: {}\n",
                                   AutoplayStandstillSeconds / 3600, AutoPlayer::Sight());
        } else if (frameClock && frames < 0 && seconds < 0 && levelStarter) {
            RunOnFrameClock(runtime, *frameClockState, *desktopHost, -1, LevelRunLimitSeconds,
                            [&] { return !levelStarter || levelStarter->Ended(); });
            RunOnFrameClock(runtime, *frameClockState, *desktopHost, -1, 1.0, {});
        } else if (frameClock) {
            RunOnFrameClock(runtime, *frameClockState, *desktopHost, frames, seconds, {});
        } else if (frames < 0 && seconds < 0 && levelStarter) {
            // A level without a limit runs until it ends on its result screen (or its revive screen,
            // where nobody answers), and a moment longer.
            runtime.RunUntil([&] { return !levelStarter || levelStarter->Ended(); }, LevelRunLimitSeconds);
            runtime.RunFor(1.0);
        } else {
            // A headless run with no limit shows the boot and a few seconds of play, then ends.
            if (frames < 0 && seconds < 0) seconds = 5.0;
            // Nothing of a recorded run waits for the wall clock: it runs as fast as it can.
            RunHeadless(runtime, frames, seconds, !session);
        }
    }
    stats.Finish();
    double wallSeconds = engine::MonotonicSeconds() - wallStart;
    // The built-in server's stop waits for idle keep-alive connections: the game closes its own first.
    engine::WebRequest::CloseIdleConnections();

    GameEntry::onBootStep = nullptr;
    LoadingWindow::onProgress = nullptr;
    WidgetGallery::onProgress = nullptr;
    std::string bootError = GameEntry::HasInstance() ? GameEntry::Instance()->BootError() : std::string();
    int sessionRc = session ? session->Finish(runtime, embedded ? &embedded->server->Db() : nullptr, out) : 0;
    AutoPlayer::onlyWatches = false;
    engine::AudioDevice::Close();
    engine::PlayerPrefs::Close();
    out << "trayfall: ran " << engine::Time::FrameCount() << " frames ("
        << runtime.Time().unscaledTime << " s); controller state "
        << (GameController::HasInstance() ? ToString(GameController::Instance()->State) : "none") << "\n";
    if (options.stats) stats.Print(out);
    int verdictCode = 0;
    if (autoplay.player && autoplay.report) {
        double share = std::max(options.minTimeLeft, 0.0) / 100.0;
        AutoplayVerdict verdict = JudgeRun(autoplay.report->Endings(), *autoplayRange, share);
        PrintVerdict(out, verdict, *autoplayRange, share, wallSeconds, autoplay.player->GaveUp());
        if (options.minTimeLeft >= 0 && !verdict.Passed()) verdictCode = 3;
    }
    if (!bootError.empty()) {
        out << "trayfall: " << bootError << "\n";
        return 1;
    }
    return sessionRc ? sessionRc : verdictCode;
}
} // namespace

int RunGame(const AppOptions& options, const fs::path& exe, std::ostream& out) {
    // A value of the save damaged during play, or a table file gone, ends the run with its reason
    // (exit status 1) instead of aborting the process.
    try {
        return RunGameOrThrow(options, exe, out);
    } catch (const std::exception& e) {
        GameEntry::onBootStep = nullptr;
        LoadingWindow::onProgress = nullptr;
        WidgetGallery::onProgress = nullptr;
        engine::AudioDevice::Close();
        engine::PlayerPrefs::Close();
        out << "trayfall: stopped: " << e.what() << "\n";
        return 1;
    }
}
