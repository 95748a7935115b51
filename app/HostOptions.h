// The desktop host on the game's command line, and the host of a run.
#pragma once

#include "host/DesktopHostOptions.h"

#include <memory>
#include <string>

namespace CLI {
class App;
}
namespace engine {
class Runtime;
}
namespace host {
class DesktopHost;
}

// --lang ll_CC, --ads ready|none|flaky, --ad-seconds S, --attribution-delay S.
void AddHostOptions(CLI::App& cli, host::DesktopHostOptions& options);

// Starts the desktop host of this run, before the boot's handshake: published where the game's
// bridge looks for it, reporting the build's version, writing analytics to <data>/analytics.jsonl
// (`dataDir` is the --data-dir value; empty means the per-user data folder), writing its ads and
// vibrations to the log, and pausing the app while a full-screen ad is on screen, as a phone does.
// Keep the result for the run: releasing it (or Shutdown()) withdraws the host. A window adds its own
// presenter to it.
std::shared_ptr<host::DesktopHost> StartDesktopHost(host::DesktopHostOptions options, const std::string& dataDir,
                                                    engine::Runtime& runtime);
