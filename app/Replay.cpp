/*
 * Records a run so that it can be repeated, or repeats one headless and compares the digests of
 * the two end states. Prepare comes first: it settles the seeds, the start time and the options,
 * either from the command line into the file or from the file into the options. Attach then hooks
 * into the frame to collect input and frame times, or to feed the recorded input back, while Play
 * supplies the recorded frame times. Finish describes the end state and either saves the recording
 * with its digest or checks against the stored one. The clock and the web request mode are
 * process-wide, and the destructor puts them back.
 */
#include "app/Replay.h"

#include "app/EndState.h"
#include "app/FrameClock.h"
#include "app/GameApp.h"
#include "engine/core/Clock.h"
#include "engine/core/Input.h"
#include "engine/core/Runtime.h"
#include "engine/io/DataDir.h"
#include "engine/io/Prefs.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Screen.h"
#include "game/tables/GameData.h"
#include "host/DesktopHost.h"
#include "host/Locale.h"
#include "server/lib/GameService.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Hooks of the frame's event step: the input is fed where the window's events come in; the clock
// and the host move after the web requests of the step (order 0) are answered and before the
// host's callbacks are delivered (order 1000), so both see a clock that no request is racing.
constexpr int FeedInputOrder = -1000;
constexpr int FollowFramesOrder = 500;
// Before any handler of the input step, and before anything of the frame's end.
constexpr int RecordOrder = std::numeric_limits<int>::min() / 2;

// The save a recorded run starts from must be new: a replay starts from a new one too.
bool HoldsSave(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / engine::PlayerPrefs::FileName, ec) || fs::exists(dir / "server.db", ec);
}

// The offset in force at that very moment, daylight saving included, since localtime_r works it
// out for the given time. tm_gmtoff is in seconds east of UTC: 7200 gives 120 minutes, -12600
// gives -210.
int LocalUtcOffsetMinutes(int64_t unixMs) {
    std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    return static_cast<int>(tmv.tm_gmtoff / 60);
}

// What a run needs of its own that a recording cannot pin.
std::string RefusedOption(const AppOptions& o) {
    if (!o.server.empty() || !o.timeServer.empty())
        return "it needs the built-in game server, whose ledger is part of the end state (drop --server and "
               "--time-server)";
    if (o.console) return "the debug console edits the save outside the recorded input (drop --console)";
    if (o.soak > 0) return "a soak sets the save's next level outside the recorded input (drop --soak)";
    return {};
}

} // namespace

// Null has two meanings: with `failed` false the run neither records nor replays, with `failed`
// true the reason was already printed. `options` is both read and rewritten, so the caller must
// start the run from it only after this call.
std::unique_ptr<ReplaySession> ReplaySession::Prepare(AppOptions& options, std::ostream& out, bool& failed) {
    failed = false;
    if (options.record.empty() && options.replay.empty()) return nullptr;
    const char* what = options.replay.empty() ? "trayfall --record" : "trayfall --replay";
    auto fail = [&](const std::string& why) -> std::unique_ptr<ReplaySession> {
        out << what << ": " << why << "\n";
        failed = true;
        return nullptr;
    };
    if (!options.record.empty() && !options.replay.empty()) return fail("a run records or replays, not both");
    if (std::string why = RefusedOption(options); !why.empty()) return fail(why);

    std::unique_ptr<ReplaySession> s(new ReplaySession());
    s->endStatePath_ = options.endState;
    if (!options.replay.empty()) {
        s->replay_ = true;
        s->path_ = options.replay;
        std::string error;
        auto file = LoadReplayFile(options.replay, error);
        if (!file) return fail(error);
        s->file_ = std::move(*file);
        // The run the recording describes, headless: its taps are in the input, so no player runs.
        const ReplayFile::Options& r = s->file_.options;
        options.headless = true;
        // The player program runs again, but only looks (AutoPlayer::onlyWatches).
        options.autoplay = r.player;
        // Recorded levels 3 and 7 become "3-7"; a first level of 0 means that no range was
        // recorded and leaves the text empty.
        options.levels = r.playerFirst > 0 ? fmt::format("{}-{}", r.playerFirst, r.playerLast) : "";
        // No limits of its own: the recorded frame times decide how long a replay lasts.
        options.frames = -1;
        options.seconds = -1;
        options.screenshot.clear();
        options.seed = s->file_.seed;
        options.level = r.level;
        options.openWindow = r.openWindow;
        options.gallery = r.gallery;
        options.press = r.press;
        options.host.lang = r.lang;
        options.host.ads = r.ads;
        options.host.adSeconds = r.adSeconds;
        options.host.attributionDelay = r.attributionDelay;
        // A folder the caller names is used and left in place. Only the temporary one made here
        // goes into `ownDataDir_`, which the destructor deletes. mkdtemp fills in the X's within
        // `pattern`, so afterwards it holds the real path.
        if (options.dataDir.empty()) {
            std::string pattern = (fs::temp_directory_path() / "trayfall-replay-XXXXXX").string();
            if (!mkdtemp(pattern.data())) return fail("cannot make a folder for the replay's save");
            s->ownDataDir_ = pattern;
            options.dataDir = pattern;
        }
    } else {
        s->path_ = options.record;
        ReplayFile& f = s->file_;
        // Without --seed one is drawn here and also written back to the options below, so the run
        // uses the very seed that the file names.
        f.seed = options.seed ? *options.seed : std::random_device()();
        RunSeeds seeds = SeedsFrom(f.seed);
        f.serverSeed = seeds.server;
        f.hostSeed = seeds.host;
        f.clockMs = engine::Clock::NowMs();
        f.utcOffsetMinutes = LocalUtcOffsetMinutes(f.clockMs);
        options.seed = f.seed;
        // The language is fixed in the file, because the environment of a replay may name another
        // one.
        if (options.host.lang.empty()) options.host.lang = host::LanguageAndCountryFromEnvironment();
        // Filled by position, so the order must match that of the members in ReplayFile::Options.
        // The player's range and the choice of clock are not known yet; NotePlayer and
        // UseFrameClock add them.
        f.options = {options.level,          options.openWindow,     options.gallery,
                     options.press,          options.host.lang,      options.host.ads,
                     options.host.adSeconds, options.host.attributionDelay};
    }
    fs::path dataDir = engine::DataDir::Resolve(options.dataDir);
    if (HoldsSave(dataDir))
        return fail(fmt::format("{} holds a save already; a {} starts from a new one (pass --data-dir with a new "
                                "folder)",
                                dataDir.string(), s->replay_ ? "replay" : "recording"));
    // Taken from the file in both modes: read from it in a replay, just derived from the run's
    // seed in a recording.
    options.host.seed = s->file_.hostSeed;
    // The host's delays pass in frame time, run by FollowFrames.
    options.host.clock = [time = s->hostTime_] { return *time; };

    // The tables as shipped: composing a level shuffles the item groups in place, so the tables an
    // earlier run in this process used would compose other levels.
    GameData::Unload();
    // From here the device clock stands still at the recorded start until frames move it, so
    // whatever the boot reads from it is the same in both runs.
    engine::Clock::SetManual(s->file_.clockMs);
    engine::Clock::SetManualUtcOffsetMinutes(s->file_.utcOffsetMinutes);
    engine::WebRequest::SetLockstep(true);
    return s;
}

// The hooks go with the runtime, which ends before the session does.
ReplaySession::~ReplaySession() {
    // Also runs when Prepare fails after making the session, so a refused run leaves neither a
    // pinned clock nor a temporary folder behind.
    engine::WebRequest::SetLockstep(false);
    engine::Clock::UseSystem();
    if (!ownDataDir_.empty()) {
        std::error_code ec;
        fs::remove_all(ownDataDir_, ec);
    }
}

// Derives both seeds from the one the user can give. The order of the draws matters: swapping them
// would give the same --seed a different run. The standard fixes the output of mt19937, so the
// numbers agree on every platform.
RunSeeds SeedsFrom(uint32_t seed) {
    std::mt19937 draw(seed);
    RunSeeds seeds;
    seeds.server = static_cast<uint32_t>(draw());
    seeds.host = static_cast<uint32_t>(draw());
    return seeds;
}

// Makes the server's time and random numbers repeatable. The generator and its mutex are held by
// shared pointers because std::function copies its callable: each copy goes on drawing from one
// sequence, and the lock lets only one thread draw at a time.
void PinServer(server::ServiceOptions& service, uint32_t seed) {
    service.clock = [] { return engine::Clock::NowMs(); };
    auto generator = std::make_shared<std::mt19937>(seed);
    auto mutex = std::make_shared<std::mutex>();
    service.random = [generator, mutex] {
        std::lock_guard lock(*mutex);
        return static_cast<uint32_t>((*generator)());
    };
}

// The leading :: is needed, as the plain name would find this member instead of the free function.
void ReplaySession::PinServer(server::ServiceOptions& service) const { ::PinServer(service, file_.serverSeed); }

// Keeps the range of levels the player program was given, for Prepare to hand on in a replay. A
// replay returns at once, as its file already holds the range.
void ReplaySession::NotePlayer(int first, int last) {
    if (replay_) return;
    file_.options.player = true;
    file_.options.playerFirst = first;
    file_.options.playerLast = last;
}

// Returns the clock the run has to use, which may differ from the one asked for: a replay follows
// its file. When a recording changes its choice, the start time and offset are pinned anew. Call
// it before Attach, which reads the choice to decide whether FollowFrames is hooked in.
bool ReplaySession::UseFrameClock(bool onFrameClock) {
    if (replay_ || onFrameClock == file_.options.frameClock) return file_.options.frameClock;
    file_.options.frameClock = onFrameClock;
    if (onFrameClock) {
        file_.clockMs = FrameClock::StartMs;
        file_.utcOffsetMinutes = 0;
    } else {
        file_.clockMs = engine::Clock::NowMs();
        file_.utcOffsetMinutes = LocalUtcOffsetMinutes(file_.clockMs);
    }
    engine::Clock::SetManual(file_.clockMs);
    engine::Clock::SetManualUtcOffsetMinutes(file_.utcOffsetMinutes);
    return onFrameClock;
}

// The hooks hold `this`, so the session must stay alive until Finish removes them or the runtime
// ends. In a replay the input is fed before the clock moves, since FeedInputOrder is the lower
// number.
void ReplaySession::Attach(engine::Runtime& runtime, const std::shared_ptr<host::DesktopHost>& host) {
    runtime_ = &runtime;
    host_ = host;
    // On the frame clock, the FrameClock moves the device clock and runs the host's jobs.
    if (!file_.options.frameClock)
        hooks_.push_back(runtime.AddHook(engine::FrameHook::Events,
                                         [this, &runtime](float) { FollowFrames(runtime); }, FollowFramesOrder));
    if (replay_) {
        hooks_.push_back(runtime.AddHook(engine::FrameHook::Events,
                                         [this, &runtime](float) { FeedFrameInput(runtime); }, FeedInputOrder));
    } else {
        // Input is read at the start of the input step, when the frame's events are in but no
        // handler has acted on them.
        hooks_.push_back(runtime.AddHook(engine::FrameHook::Input,
                                         [this, &runtime](float) { RecordFrameInput(runtime); }, RecordOrder));
        hooks_.push_back(
            runtime.AddHook(engine::FrameHook::Render, [this, &runtime](float) { RecordDelta(runtime); }, RecordOrder));
    }
}

// A replay gets an empty function, because its pauses come from the file and must not be recorded
// again. Pauses seen before Attach are dropped, as there is no frame number to file them under
// yet.
std::function<void(bool)> ReplaySession::PauseObserver() {
    if (replay_) return {};
    return [this](bool paused) {
        if (runtime_) file_.events.push_back({runtime_->Time().frameCount, ReplayFile::Pause{paused}});
    };
}

void ReplaySession::FollowFrames(engine::Runtime& runtime) {
    double now = runtime.Time().unscaledTime;
    // Worked out from the total time rather than by adding up rounded steps, so rounding errors do
    // not pile up: at 1.2346 s the clock stands 1235 ms after the start.
    engine::Clock::SetManual(file_.clockMs + std::llround(now * 1000.0));
    *hostTime_ = now;
    // Runs last, so that jobs falling due see both clocks already at this frame's time. A host
    // that is gone is skipped.
    if (auto host = host_.lock()) host->RunDue();
}

// Writes an event only when something changed, which keeps long idle stretches out of the file.
// The first call writes both the screen and the pointer, so a replay starts from a known state.
// The screen goes before the pointer, and FeedFrameInput keeps that order.
void ReplaySession::RecordFrameInput(engine::Runtime& runtime) {
    uint64_t frame = runtime.Time().frameCount;
    ReplayFile::Screen screen{engine::Screen::Width(), engine::Screen::Height(), engine::Screen::PixelScale()};
    if (!pointerKnown_ || !(screen == screen_)) {
        screen_ = screen;
        file_.events.push_back({frame, screen});
    }
    const engine::InputState& in = runtime.Input();
    ReplayFile::Pointer p{in.pointerPosition.x, in.pointerPosition.y, in.pointerHeld, in.pointerPressed,
                          in.pointerReleased};
    bool moved = !pointerKnown_ || p.x != pointer_.x || p.y != pointer_.y || p.held != pointer_.held;
    // A press or release lasts one frame and is written even if the pointer stays put. A finger
    // down at frame 40, held still and lifted at 60, gives two events, at 40 and 60, and none
    // between.
    if (moved || p.pressed || p.released) file_.events.push_back({frame, p});
    pointer_ = p;
    pointerKnown_ = true;
    // Keys and text as they came; the text typed in a frame is one event after its keys.
    for (engine::Key key : in.keysPressed) file_.events.push_back({frame, ReplayFile::KeyPress{key}});
    if (!in.textTyped.empty()) file_.events.push_back({frame, ReplayFile::TextTyped{in.textTyped}});
}

void ReplaySession::RecordDelta(engine::Runtime& runtime) {
    // The unscaled step is kept, since it is what Play passes back into the frame; a scaled one
    // would apply the time scale twice.
    file_.AddDelta(runtime.Time().unscaledDeltaTime);
    ++file_.frames;
}

// Feeds the events of the current frame and leaves later ones waiting, so the list must be in
// frame order. With events at frames 5, 5 and 9, frame 5 takes two, frames 6 to 8 take none and
// frame 9 takes the third.
void ReplaySession::FeedFrameInput(engine::Runtime& runtime) {
    uint64_t frame = runtime.Time().frameCount;
    engine::InputState& in = runtime.Input();
    for (; nextEvent_ < file_.events.size() && file_.events[nextEvent_].frame <= frame; ++nextEvent_) {
        const ReplayFile::Event& e = file_.events[nextEvent_];
        if (e.frame < frame) continue; // a frame the replay did not reach (never: it runs them all)
        std::visit(
            [&](const auto& input) {
                using T = std::decay_t<decltype(input)>;
                if constexpr (std::is_same_v<T, ReplayFile::Pause>) {
                    // The window's turning away and back: a focus change, then the pause.
                    runtime.SetApplicationFocus(!input.paused);
                    runtime.SetApplicationPaused(input.paused);
                } else if constexpr (std::is_same_v<T, ReplayFile::Screen>) {
                    engine::Screen::SetSize(input.width, input.height);
                    engine::Screen::SetPixelScale(input.pixelScale);
                } else if constexpr (std::is_same_v<T, ReplayFile::Pointer>) {
                    in.pointerPosition = {input.x, input.y};
                    in.pointerHeld = input.held;
                    in.pointerPressed = input.pressed;
                    in.pointerReleased = input.released;
                } else if constexpr (std::is_same_v<T, ReplayFile::KeyPress>) {
                    in.KeyPressed(input.key);
                } else {
                    // Text is whatever the branches above leave over, so a new kind of event needs
                    // a branch of its own before this one.
                    in.TextInput(input.utf8);
                }
            },
            e.input);
    }
}

// Runs one frame per recorded step: a run with count 3 gives three frames of the same length. With
// a FrameClock the step goes through it, so the device clock and the host's jobs move too; without
// one, the FollowFrames hook does that. Neither limits nor a quit request are looked at here.
void ReplaySession::Play(engine::Runtime& runtime, FrameClock* clock, host::DesktopHost* host) {
    for (const ReplayFile::DeltaRun& run : file_.deltas)
        for (uint64_t i = 0; i < run.count; ++i) {
            if (clock) clock->StepBy(host, run.seconds);
            else runtime.Frame(run.seconds);
        }
}

// Call it once the last frame has run, while the game's state and the ledger still exist. It
// returns 1 when the end state or the recording cannot be written, or when a replay's digest
// differs, and 0 otherwise.
int ReplaySession::Finish(engine::Runtime& runtime, server::Database* ledger, std::ostream& out) {
    for (int hook : hooks_) runtime.RemoveHook(hook);
    hooks_.clear();
    // The digest and the text file come from the same string, so two differing digests can be
    // traced by comparing the two texts.
    std::string description = DescribeEndState(ledger);
    std::string digest = EndStateDigest(description);
    int rc = 0;
    if (!endStatePath_.empty()) {
        std::ofstream text(endStatePath_, std::ios::binary | std::ios::trunc);
        text << description;
        // Flushing first brings out write errors while they can still be reported; a file that
        // could not be opened fails here as well. The run goes on, so a recording is still saved.
        if (!text.flush()) {
            out << "trayfall: cannot write the end state to " << endStatePath_ << "\n";
            rc = 1;
        }
    }
    uint64_t frames = runtime.Time().frameCount;
    if (replay_) {
        out << "trayfall: replayed " << frames << " frames of " << path_ << "; digest " << digest << "\n";
        // A recording without a digest has nothing to compare with, so its replay only prints the
        // digest it reached.
        if (file_.digest && *file_.digest != digest) {
            out << "trayfall --replay: the end state differs from the one the recording ended with (digest "
                << *file_.digest << ")\n";
            rc = 1;
        }
        return rc;
    }
    // Set before saving, because later replays are checked against the digest in the file.
    file_.digest = digest;
    std::string error;
    if (!SaveReplayFile(file_, path_, error)) {
        out << "trayfall --record: " << error << "\n";
        return 1;
    }
    out << "trayfall: recorded " << file_.frames << " frames to " << path_ << "; digest " << digest << "\n";
    return rc;
}
