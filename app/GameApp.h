// The game program's wiring: options, the assets folder, the scene's boot object, and the loop.
#pragma once

#include "host/DesktopHostOptions.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

struct LevelEnding;

struct AppOptions {
    bool headless = false;
    int frames = -1;      // stop after this many frames (-1: no limit)
    double seconds = -1;  // stop after this much frame time (-1: no limit); with frames, whichever comes first
    bool stats = false;   // print the frame timings' medians and 99th percentiles at exit
    bool printPrefs = false;
    int printLevel = 0;   // > 0: print the composed item ids of this level and exit
    std::string dataDir;  // per-user data folder override
    std::optional<uint32_t> seed;
    std::string logFile;
    std::string assetsDir; // found next to the program when empty
    std::string window;             // window size WxH in points (empty: the saved size, else 540x960)
    std::string screenshot;         // PNG of the last rendered frame (windowed runs)
    bool gallery = false;           // the widget gallery instead of the game
    int level = 0;                  // > 0: start this level right after the boot
    std::string openWindow;         // a developer's run: this window opens after the boot
    bool autoplay = false;          // the player program plays (with a level: that level alone)
    std::string levels;             // with autoplay and no level: the levels to play, "A-B" (default: all)
    double minTimeLeft = -1;        // with autoplay: percent of a level's time a win must leave (-1: not judged)
    int soak = 0;                   // with autoplay and no level: levels to play in all, the range over and over
    // For programs that drive the game (benchmarks): runs at each end of a level the player program
    // played, on the main thread.
    std::function<void(const LevelEnding&)> onLevelEnd;
    host::DesktopHostOptions host;  // the desktop host: --lang, --ads, --ad-seconds, --attribution-delay
    // The game server's origin; empty: the reference server runs inside the game on a loopback port
    // with its database in the data folder.
    std::string server;
    // The time service's origin; empty: the game server's.
    std::string timeServer;
    std::optional<std::string> console; // --console [PANEL]: the developer's debug console (empty: fps)
    std::vector<std::string> press;     // --press WINDOW/PATH: buttons pressed once their window shows
    std::string record;   // --record FILE: the run's input and what pins it, written at its end
    std::string replay;   // --replay FILE: plays a recording back headless and prints the end state's digest
    std::string endState; // --end-state FILE: with either, the text the digest is taken of
};

// Adds the options above to a command line.
void AddAppOptions(CLI::App& cli, AppOptions& options);

// The assets folder: the option, else share/trayfall beside the program's bin/ folder.
std::optional<std::filesystem::path> FindAssetsDir(const std::string& option, const std::filesystem::path& exe);

// Boots the game and runs it until its limits or a quit request; reports on `out`. 0 when the run
// ended normally; 1 when the game could not start (no assets, no save, a broken scene) or a boot
// step failed; 3 when an autoplay run judged with a least time left lost a level, won one with
// less time left, or did not reach all its levels.
int RunGame(const AppOptions& options, const std::filesystem::path& exe, std::ostream& out);
// Clears what a run leaves in the process-wide facades (the host transport, the platform, analytics
// and ad controllers) and the account, so that the same process can run the game again (tests,
// benchmarks).
void ClearRunState();

namespace engine {
class Runtime;
}
// Runs headless frames, paced to the wall clock (unless `paced` is false: as fast as they run),
// until `frames` frames or `seconds` of frame time have passed, whichever comes first (-1: no such
// limit), or until a quit request.
void RunHeadless(engine::Runtime& runtime, int frames, double seconds, bool paced = true);

namespace host {
class DesktopHost;
}
class FrameClock;
// Runs headless frames as fast as the CPU allows on `clock` (which keeps the device clock and the
// host's delays to the frame clock) until `done` holds, `frames` frames or `seconds` of frame time
// have passed (-1: no such limit), or a quit request; frames are idle ones while `idle` holds.
void RunOnFrameClock(engine::Runtime& runtime, FrameClock& clock, host::DesktopHost& host, int frames, double seconds,
                     const std::function<bool()>& done, const std::function<bool()>& idle = {});
