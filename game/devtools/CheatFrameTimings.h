// The per-phase frame timings the runtime measures, summed up for the debug console: the last
// frame's, and the mean and the slowest of the last full second of real time (the last frame
// alone jitters too much to read).
#pragma once

#include <array>

namespace engine {
struct FrameTimings;
}

class CheatFrameTimings {
public:
    enum Phase { Input, Physics, Update, Routines, Animate, LateUpdate, Render, Total, PhaseCount };
    // "input", "physics", "update", "routines", "animate", "late update", "render", "frame".
    static const char* PhaseName(Phase phase);

    struct Stat {
        double last = 0, mean = 0, max = 0; // milliseconds
    };

    // One frame's timings (microseconds, as the runtime keeps them) and its real duration.
    void Add(const engine::FrameTimings& timings, float unscaledDelta);
    // Until the first second has passed, the mean and the slowest so far.
    Stat Get(Phase phase) const;
    int FramesMeasured() const { return shownFrames_ > 0 ? shownFrames_ : frames_; }

private:
    std::array<double, PhaseCount> last_{}, sum_{}, max_{};
    std::array<Stat, PhaseCount> shown_{};
    int frames_ = 0, shownFrames_ = 0;
    double elapsed_ = 0;
};
