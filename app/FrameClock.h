// The clock of a headless run that races through frames as fast as the CPU allows (the player
// program's runs). The device clock, the embedded server's clock and the host's delays follow it,
// so the install attribution, an ad or an energy point take the same frame time on every run and
// a day of play is a day on every clock.
//
// It is the frame clock plus the time the app spent in the background: while a full-screen ad
// covers the game, the host has put the app in the background, and, as a phone's game loop stands
// still then, frames carry no time (they still deliver the host's callbacks), while the device and
// the host go on.
#pragma once

#include <cstdint>

namespace engine {
class Runtime;
}
namespace host {
class DesktopHost;
}

class FrameClock {
public:
    // The longest frame the runtime takes (its clamp): an idle screen's frames while nothing is to
    // be done but wait, as a phone throttles a screen that shows nothing new.
    static constexpr float IdleFrameSeconds = 1.0f / 3.0f;

    // Where the clocks of a run on the frame clock start: Monday 4 January 2027, 08:00 UTC, with the
    // device's UTC offset at 0, so that a day's end (the day's energy videos, the wheel's spins)
    // falls at the same moment of every run, whatever the machine's clock and time zone say.
    static constexpr int64_t StartMs = 1799049600000;

    // Sets the device clock to manual at `startMs` (milliseconds since 1970) until destroyed.
    FrameClock(engine::Runtime& runtime, int64_t startMs);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Seconds since the start: frame time and background time.
    double Seconds() const;
    bool InBackground() const { return background_; }

    // One frame (of the runtime's manual delta, or of IdleFrameSeconds when `idle`; of no time in
    // the background), then the device clock and the host's jobs due by then.
    void Step(host::DesktopHost* host, bool idle = false);
    // The same with a frame of `seconds` (a replay's recorded delta time).
    void StepBy(host::DesktopHost* host, float seconds);

private:
    engine::Runtime& runtime_;
    int64_t startMs_;
    double startFrameTime_;
    double backgroundSeconds_ = 0;
    bool background_ = false;
    int pauseListener_ = 0;
};
