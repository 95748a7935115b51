// The game program's wiring: options, the assets folder, the scene's boot object, and the loop.
#pragma once

#include "host/DesktopHostOptions.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

struct AppOptions {
    bool headless = false;
    int frames = -1;      // stop after this many frames (-1: no limit)
    double seconds = -1;  // stop after this much frame time (-1: no limit)
    std::string dataDir;  // per-user data folder override
    std::optional<uint32_t> seed;
    std::string logFile;
    std::string assetsDir; // found next to the program when empty
    std::string window = "540x960"; // window size WxH in points
    std::string screenshot;         // PNG of the last rendered frame (windowed runs)
    bool gallery = false;           // the widget gallery instead of the game
    int level = 0;                  // > 0: start this level right after the boot
    bool autoplay = false;          // with a level: the automatic player plays it
    host::DesktopHostOptions host;  // the desktop host: --lang, --ads, --ad-seconds, --attribution-delay
    // The game server's origin; empty: the reference server runs inside the game on a loopback port
    // with its database in the data folder.
    std::string server;
    // The time service's origin; empty: the game server's.
    std::string timeServer;
    std::optional<std::string> console; // --console [PANEL]: the developer's debug console (empty: fps)
};

// Adds the options above to a command line.
void AddAppOptions(CLI::App& cli, AppOptions& options);

// The assets folder: the option, else share/trayfall beside the program's bin/ folder.
std::optional<std::filesystem::path> FindAssetsDir(const std::string& option, const std::filesystem::path& exe);

// Boots the game and runs it until its limits or a quit request; reports on `out`.
int RunGame(const AppOptions& options, const std::filesystem::path& exe, std::ostream& out);
