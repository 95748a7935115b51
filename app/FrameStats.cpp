/*
 * Gathers frame timings through a runtime hook and sums them up per phase. Attach keeps a pointer
 * to the runtime, which must therefore live until Finish. In between, the hook copies the previous
 * frame's timings at each frame start, and Print sorts them out by phase afterwards.
 */
#include "app/FrameStats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

void FrameStats::Attach(engine::Runtime& runtime) {
    runtime_ = &runtime;
    taken_ = runtime.Time().frameCount;
    // First of the first step: the frame before this one has ended and its timings stand.
    hook_ = runtime.AddHook(
        engine::FrameHook::Events, [this](float) { TakeFinishedFrame(); }, std::numeric_limits<int>::min());
}

void FrameStats::Finish() {
    // Without an Attach, or on a second call, there is nothing to take; RunGame calls this even
    // without --stats.
    if (!runtime_)
        return;
    runtime_->RemoveHook(hook_);
    // The last frame has ended too.
    if (runtime_->Time().frameCount > taken_)
        Add(runtime_->Timings());
    runtime_ = nullptr;
}

void FrameStats::TakeFinishedFrame() {
    // Called at the start of frame n (the count is already n): frame n - 1 has ended.
    uint64_t finished = runtime_->Time().frameCount - 1;
    // Skips the frame that ended before recording began: attached at count 10, frame 11 finds 10
    // finished and adds nothing, frame 12 adds frame 11.
    if (finished > taken_) {
        Add(runtime_->Timings());
        taken_ = finished;
    }
}

double FrameStats::Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    // Ranks count from 1: of ten values, 0.5 gives rank 5 (index 4) and 0.99 rounds 9.9 up to 10
    // (index 9). The clamp keeps a fraction of 0 from indexing before the start.
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void FrameStats::Print(std::ostream& out) const {
    struct Phase {
        const char* name;
        // A member pointer, so that one loop can read a different field for each row.
        double engine::FrameTimings::*value;
    };
    static const Phase phases[] = {
        {"input", &engine::FrameTimings::events},      {"physics", &engine::FrameTimings::physics},
        {"update", &engine::FrameTimings::update},     {"routines", &engine::FrameTimings::routines},
        {"animation", &engine::FrameTimings::animate}, {"late update", &engine::FrameTimings::lateUpdate},
        {"render", &engine::FrameTimings::render},     {"whole frame", &engine::FrameTimings::total},
    };
    out << fmt::format("trayfall: frame timings over {} frames (microseconds)\n", frames_.size());
    out << fmt::format("  {:<12} {:>10} {:>10}\n", "phase", "median", "p99");
    for (const Phase& p : phases) {
        std::vector<double> values;
        values.reserve(frames_.size());
        for (const auto& f : frames_)
            values.push_back(f.*(p.value));
        out << fmt::format("  {:<12} {:>10.1f} {:>10.1f}\n", p.name, Percentile(values, 0.5), Percentile(values, 0.99));
    }
}
