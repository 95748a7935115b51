/*
 * Runs the runtime's frames and sets the engine clock by hand after each one, to the start time
 * plus the seconds run so far.
 */
#include "app/FrameClock.h"

#include "engine/core/Clock.h"
#include "engine/core/Runtime.h"
#include "host/DesktopHost.h"

#include <cmath>

FrameClock::FrameClock(engine::Runtime& runtime, int64_t startMs)
    : runtime_(runtime), startMs_(startMs), startFrameTime_(runtime.Time().unscaledTime) {
    engine::Clock::SetManual(startMs_);
    pauseListener_ = runtime_.AddPauseListener([this](bool paused) { background_ = paused; });
}

FrameClock::~FrameClock() {
    // The listener captures this, so it must not outlive the object.
    runtime_.RemovePauseListener(pauseListener_);
    engine::Clock::UseSystem();
}

double FrameClock::Seconds() const {
    return runtime_.Time().unscaledTime - startFrameTime_ + backgroundSeconds_;
}

void FrameClock::Step(host::DesktopHost* host, bool idle) {
    StepBy(host, idle ? IdleFrameSeconds : runtime_.ManualDelta());
}

void FrameClock::StepBy(host::DesktopHost* host, float seconds) {
    if (background_) {
        runtime_.Frame(0);
        backgroundSeconds_ += runtime_.ManualDelta();
    } else {
        runtime_.Frame(seconds);
    }
    // Computed from the total, so rounding never adds up: frames of 1/60 s give 17, 33, 50 ms. Set
    // before RunDue, so due work sees the new time.
    engine::Clock::SetManual(startMs_ + std::llround(Seconds() * 1000));
    if (host)
        host->RunDue();
}
