/*
 * Turns per-phase frame times into steady figures: Add sums each phase until a second has passed,
 * then publishes its mean and maximum to shown_ and starts over, while Get pairs those with the
 * latest frame.
 */
#include "game/devtools/CheatFrameTimings.h"

#include "engine/core/Runtime.h"

#include <algorithm>

const char* CheatFrameTimings::PhaseName(Phase phase) {
    static const char* names[PhaseCount] = {"input",   "physics",     "update", "routines",
                                            "animate", "late update", "render", "frame"};
    return phase >= 0 && phase < PhaseCount ? names[phase] : "";
}

void CheatFrameTimings::Add(const engine::FrameTimings& t, float unscaledDelta) {
    // The order must match the Phase enum and PhaseName's table, since p indexes them alike.
    const double micros[PhaseCount] = {t.events,     t.physics, t.update, t.routines, t.animate,
                                       t.lateUpdate, t.render,  t.total};
    for (int p = 0; p < PhaseCount; ++p) {
        double ms = micros[p] / 1000.0;
        last_[p] = ms;
        sum_[p] += ms;
        max_[p] = std::max(max_[p], ms);
    }
    ++frames_;
    elapsed_ += unscaledDelta;
    if (elapsed_ < 1.0)
        return;
    for (int p = 0; p < PhaseCount; ++p) {
        shown_[p] = {last_[p], sum_[p] / frames_, max_[p]};
        sum_[p] = max_[p] = 0;
    }
    shownFrames_ = frames_;
    frames_ = 0;
    elapsed_ = 0;
}

CheatFrameTimings::Stat CheatFrameTimings::Get(Phase phase) const {
    if (phase < 0 || phase >= PhaseCount)
        return {};
    // Before the first Add frames_ is zero too, so the check avoids dividing zero by zero.
    if (shownFrames_ == 0)
        return {last_[phase], frames_ > 0 ? sum_[phase] / frames_ : 0, max_[phase]};
    return {last_[phase], shown_[phase].mean, shown_[phase].max};
}
