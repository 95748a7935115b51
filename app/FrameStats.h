// The frame timings of a run, frame by frame, and their summary: the median and the 99th
// percentile of each phase of the frame (`trayfall --stats` prints it at exit).
#pragma once

#include "engine/core/Runtime.h"

#include <iosfwd>
#include <vector>

class FrameStats {
public:
    // Records every frame of `runtime` from now on. Each frame's timings are complete only once the
    // frame has ended, so they are taken at the start of the next frame and by Finish for the last.
    void Attach(engine::Runtime& runtime);
    // Takes the last frame and stops recording.
    void Finish();

    void Add(const engine::FrameTimings& frame) { frames_.push_back(frame); }
    size_t Count() const { return frames_.size(); }

    // The value at `fraction` (0.5: the median, 0.99: the 99th percentile) of `values`, by nearest
    // rank: the smallest value with at least that fraction of the values at or below it.
    static double Percentile(std::vector<double> values, double fraction);

    // "frame timings over N frames" and one line per phase: median and p99 in microseconds.
    void Print(std::ostream& out) const;

private:
    void TakeFinishedFrame();

    engine::Runtime* runtime_ = nullptr;
    int hook_ = 0;
    uint64_t taken_ = 0; // the last frame number recorded
    std::vector<engine::FrameTimings> frames_;
};
