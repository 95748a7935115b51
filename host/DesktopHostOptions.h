// How the desktop host behaves: ad fill and lengths, the attribution answer, the simulated account,
// the locale and version it reports, and where it keeps its analytics.
#pragma once

#include "engine/host/HostContract.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace host {

// ready: every ad loads; none: no ad ever loads; flaky: each load succeeds by chance.
enum class AdFill { Ready, None, Flaky };

struct DesktopHostOptions {
    // Where the game finds the host, and where the host sends its callbacks.
    std::string activityClass = engine::host::Activity::ClassName;
    std::string activityField = engine::host::Activity::FieldName;
    std::string callbackObject = engine::host::Activity::CallbackObject;

    AdFill ads = AdFill::Ready;
    double flakyFillRate = 0.5;   // chance that a load succeeds with AdFill::Flaky
    double adSeconds = 5.0;       // length of an interstitial or rewarded ad
    double adLoadSeconds = 1.0;   // time a load takes
    double adRetrySeconds = 10.0; // wait before loading again after a failed load
    std::optional<uint32_t> seed; // of the flaky fill (a fresh one when absent)

    double attributionDelay = 2.0; // seconds after the game's handshake
    int32_t attributionStatus = 1;

    std::string account = "desktop-player"; // the simulated account's name
    bool signInSucceeds = true;
    double signInSeconds = 0.5;

    std::string lang;        // "ll_CC"; empty: the environment's locale
    std::string versionName; // the build's version name
    std::string dataDir;     // analytics.jsonl is written here; empty: analytics only logged

    // The clock the delays above pass on, in seconds (the game's frame clock, for runs that race
    // through frames); the owner then runs the host's due jobs each frame (DesktopHost::RunDue).
    // Empty: the wall clock, on the host's own thread.
    std::function<double()> clock;
};

} // namespace host
