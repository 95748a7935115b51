// trayfall --record FILE and --replay FILE: a run kept as its input, and played back to the same
// end state.
//
// A recorded run is made repeatable at its sources, and the recording keeps what the sources cannot
// give twice:
//   - the game's random generator, the embedded server's draws (reward ids, wheel sectors) and the
//     desktop host's ad fill are seeded with numbers the recording keeps;
//   - the device clock stands still between frames and moves by each frame's delta time from the
//     moment the recording began; the embedded server reads the same clock;
//   - the host's delays (attribution, sign-in, ads) count frame time, not the wall clock;
//   - web requests run in lockstep (engine::WebRequest::SetLockstep): a request made in one frame
//     is answered at the next, one after another in the order made;
//   - the window's input (pointer, keys, text, pauses from the focus, the screen size) and each
//     frame's delta time are written down with their frames.
// A replay runs the same program headless on those frames, as fast as the CPU allows, from a new
// save, and prints the digest of the end state (EndState.h); the recording holds the digest the
// recorded run ended with, and a replay that ends elsewhere says so.
#pragma once

#include "app/ReplayFile.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

struct AppOptions;
namespace engine {
class Runtime;
}
namespace host {
class DesktopHost;
}
namespace server {
class Database;
struct ServiceOptions;
} // namespace server
class FrameClock;

// The seeds of the embedded server's draws and of the desktop host's chances, drawn from the
// game's seed: one number pins a whole run.
struct RunSeeds {
    uint32_t server = 0;
    uint32_t host = 0;
};
RunSeeds SeedsFrom(uint32_t seed);
// The embedded server reads the device clock and draws from a generator seeded with `seed`.
void PinServer(server::ServiceOptions& service, uint32_t seed);

class ReplaySession {
public:
    // With --record or --replay: checks the options and the save, reads the recording of a replay
    // and puts its options into `options`, then pins the device clock and the web requests. None
    // (the reason on `out`) when the run cannot go ahead; none and no message without either option.
    static std::unique_ptr<ReplaySession> Prepare(AppOptions& options, std::ostream& out, bool& failed);
    // Gives the device clock and the web requests back to the system; a replay's own save goes.
    ~ReplaySession();
    ReplaySession(const ReplaySession&) = delete;
    ReplaySession& operator=(const ReplaySession&) = delete;

    bool IsReplay() const { return replay_; }
    // What the embedded server runs on: the device clock, and random draws from the recorded seed.
    void PinServer(server::ServiceOptions& service) const;
    // Whether the run keeps its clocks to the frame clock (FrameClock). A recording does when
    // `onFrameClock` (a headless player program's run), and then starts its clocks where such a run
    // does (FrameClock::StartMs); a replay does what its recording did.
    bool UseFrameClock(bool onFrameClock);
    // A recording notes that the player program plays it, over `first`-`last` (0 and 0: the level
    // of --level alone).
    void NotePlayer(int first, int last);
    // From the first frame on: the device clock and the host's time follow the frames; a recording
    // writes the input and the frame times down, a replay feeds them in.
    void Attach(engine::Runtime& runtime, const std::shared_ptr<host::DesktopHost>& host);
    // The window tells a recording of the pauses its focus causes.
    std::function<void(bool)> PauseObserver();
    // A replay: every recorded frame with its delta time, headless; on `clock` when the recording
    // ran on the frame clock.
    void Play(engine::Runtime& runtime, FrameClock* clock, host::DesktopHost* host);
    // After the last frame: prints the digest of the end state (with --end-state, writes the text it
    // is taken of); writes the recording, or compares the replay's digest with the recorded one.
    // 0, or 1 when the recording cannot be written or the replay ended elsewhere.
    int Finish(engine::Runtime& runtime, server::Database* ledger, std::ostream& out);

private:
    ReplaySession() = default;
    void RecordFrameInput(engine::Runtime& runtime);
    void RecordDelta(engine::Runtime& runtime);
    void FeedFrameInput(engine::Runtime& runtime);
    void FollowFrames(engine::Runtime& runtime);

    bool replay_ = false;
    std::string path_;
    std::string endStatePath_;
    std::filesystem::path ownDataDir_; // a replay's temporary save, removed at the end
    ReplayFile file_;
    std::weak_ptr<host::DesktopHost> host_;
    // Shared with the host's clock, which may outlive the session.
    std::shared_ptr<double> hostTime_ = std::make_shared<double>(0.0);
    // Recording: the pointer as last written down.
    ReplayFile::Pointer pointer_;
    ReplayFile::Screen screen_;
    bool pointerKnown_ = false;
    // Replay: the next event to feed.
    size_t nextEvent_ = 0;
    std::vector<int> hooks_;
    engine::Runtime* runtime_ = nullptr;
};
