/*
 * Plays tweens by absolute position: Goto takes a time counted from the start of the delay, finds
 * the lap and the progress within it, and hands both to Render, which eases them for Apply. A
 * sequence is itself a tween whose Render moves its children with Goto and runs the callbacks
 * passed on the way. Tween and Sequence are handles that act on a shared core, and entries can be
 * added only before the sequence starts. Callbacks may kill the tween that is running them, so
 * Goto checks `killed` as it proceeds and resources are released only when the outermost Goto
 * ends.
 */
#include "engine/tween/Tween.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {
// Frame deltas are floats: a tween within this of its end has reached it.
constexpr double EndSlack = 1e-6;

// The timeline of a sequence.
class SequenceCore final : public TweenCore {
public:
    struct Entry {
        // Seconds into one lap of the sequence, without the sequence's own delay.
        double start = 0;
        std::shared_ptr<TweenCore> tween;
        std::function<void()> callback;
    };

    SequenceCore() { ease = Ease::Linear; }

    // A refused entry returns false and leaves the timeline untouched, so Append moves
    // lastAppendStart only on success.
    bool Add(Entry entry, const char* operation) {
        if (started) {
            Log::Error(std::string("Sequence::") + operation + "(): the sequence has already started");
            return false;
        }
        if (entry.tween) {
            if (entry.tween.get() == this || entry.tween->nested || entry.tween->killed) {
                Log::Error(std::string("Sequence::") + operation +
                           "(): the tween is finished, is this sequence or belongs to another sequence");
                return false;
            }
            // An endless child would make FullDuration(), and with it the span, infinite.
            if (entry.tween->loops < 0) {
                Log::Error(std::string("Sequence::") + operation + "(): endless loops run once inside a sequence");
                entry.tween->loops = 1;
            }
            entry.tween->nested = true;
        }
        // The child's delay and loops count as they stand now. The span only grows: a 1 s tween
        // inserted at 0.5 into a 3 s timeline leaves it at 3.
        double end = entry.start + (entry.tween ? entry.tween->FullDuration() : 0.0);
        span = std::max(span, end);
        duration = static_cast<float>(span);
        // Ordered by start time; equal starts keep the order they were added in.
        auto pos = std::upper_bound(entries.begin(), entries.end(), entry.start,
                                    [](double s, const Entry& e) { return s < e.start; });
        entries.insert(pos, std::move(entry));
        return true;
    }

    // Moving every start by the same amount keeps the entries sorted, and moving lastAppendStart
    // keeps a later Join beside its tween.
    void Shift(double seconds) {
        for (auto& e : entries)
            e.start += seconds;
        lastAppendStart += seconds;
        span += seconds;
        duration = static_cast<float>(span);
    }

    // As a part of an outer sequence: back to the start, children included.
    void Rewind() override {
        RewindChildren();
        // No lap counts as rendered any more, so the next Render does not first finish an old one.
        lastLoop = -1;
        position = 0;
        complete = false;
    }

    std::vector<Entry> entries;
    double span = 0;
    double lastAppendStart = 0;

protected:
    void Apply(float) override {}
    void ReleaseResources() override {
        TweenCore::ReleaseResources();
        entries.clear();
    }

    void Render(int loop, double progress) override {
        double t = progress * span;
        // On a new lap the old one is played to its end first, so its last callbacks still run.
        // With a span of 2, going from 1.9 to 0.3 of the next lap renders 1.9 to 2, rewinds, then
        // renders from the start to 0.3.
        if (lastLoop >= 0 && loop != lastLoop) {
            RenderSpan(lastTime, span);
            if (killed)
                return;
            RewindChildren();
        }
        RenderSpan(lastTime, t);
        lastTime = t;
        lastLoop = loop;
    }

private:
    void RewindChildren() {
        // Backwards, so that where several children drive the same value the earliest one sets it
        // last.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->tween)
                it->tween->Rewind();
        // Below zero, so that callbacks at time 0 fall inside the next step.
        lastTime = -1;
    }

    void RenderSpan(double from, double to) {
        for (size_t i = 0; i < entries.size() && !killed; ++i) {
            Entry& e = entries[i];
            // Copies: a callback may kill this sequence, which lets go of its entries.
            if (e.callback) {
                // The step excludes its beginning and includes its end: a callback at 2 runs in
                // the step 1.9 to 2.0 and not again in 2.0 to 2.1.
                if (from + EndSlack < e.start && e.start <= to + EndSlack && TargetAlive()) {
                    auto fn = e.callback;
                    fn();
                }
                continue;
            }
            if (to + EndSlack < e.start)
                continue;
            // A child the step has run past gets its exact end: start 1, length 0.5 and `to` 2
            // give 0.5.
            double local = std::clamp(to - e.start, 0.0, e.tween->FullDuration());
            // A finished child is left alone, or its onUpdate would run on every later step;
            // Rewind clears `complete` for the next lap.
            if (e.tween->complete && local >= e.tween->position)
                continue;
            auto child = e.tween;
            child->Goto(local);
        }
    }

    double lastTime = -1;
    int lastLoop = -1;
};

// Null for an empty handle or a plain tween, which turns the Sequence methods into no-ops.
SequenceCore* AsSequence(const std::shared_ptr<TweenCore>& core) {
    return dynamic_cast<SequenceCore*>(core.get());
}
} // namespace

// ---- core ----------------------------------------------------------------------------------

double TweenCore::FullDuration() const {
    if (loops < 0)
        return std::numeric_limits<double>::infinity();
    // The delay counts once, not per lap: delay 1, duration 2 and 3 loops give 7.
    return static_cast<double>(delay) + static_cast<double>(std::max(duration, 0.0f)) * std::max(loops, 1);
}

bool TweenCore::Goto(double time) {
    // Goto can re-enter itself, for example when onUpdate calls Kill(true). The counter keeps a
    // running callback from being destroyed under itself.
    ++busy_;
    bool done = GotoImpl(time);
    if (--busy_ == 0 && releasePending_) {
        releasePending_ = false;
        ReleaseResources();
    }
    return done;
}

bool TweenCore::GotoImpl(double time) {
    if (killed)
        return true;
    if (!TargetAlive()) {
        killed = true; // the target is gone: end without a word
        Release();
        return true;
    }
    double full = FullDuration();
    // Snapping to the exact end lets the completion test below compare without slack.
    if (loops >= 0 && time >= full - EndSlack)
        time = full;
    time = std::max(time, 0.0);
    position = time;
    if (time < delay)
        return false;
    if (!started) {
        // Set before Begin and onStart, so a nested Goto does not start the tween twice.
        started = true;
        Begin();
        if (onStart)
            onStart();
        if (killed || !TargetAlive())
            return true;
    }
    double t = time - delay;
    int loop = 0;
    double progress = 1;
    int count = std::max(loops, 1);
    if (duration > 0) {
        // Duration 2 at t = 5 gives 2.5 laps: loop 2, progress 0.5. With 3 loops, t = 6 would be
        // the start of a fourth lap, so it becomes the end of the third.
        double laps = t / duration;
        loop = static_cast<int>(std::floor(laps));
        progress = laps - loop;
        if (loops >= 0 && loop >= count) {
            loop = count - 1;
            progress = 1;
        }
    } else {
        // Without a duration the tween jumps to the end of its last lap.
        loop = count - 1;
    }
    Render(loop, progress);
    if (killed)
        return true;
    if (onUpdate)
        onUpdate();
    if (killed)
        return true;
    if (loops >= 0 && time >= full && !complete) {
        // Set before the callback, so Kill(true) inside onComplete does not complete it again.
        complete = true;
        if (onComplete && TargetAlive())
            onComplete();
    }
    return complete || killed;
}

void TweenCore::Render(int loop, double progress) {
    // Odd yoyo laps flip the progress before easing, so 0.25 becomes 0.75 and the way back
    // retraces the same curve.
    bool backwards = loopType == LoopType::Yoyo && loop % 2 == 1;
    auto share = static_cast<float>(backwards ? 1 - progress : progress);
    Apply(Evaluate(ease, share));
}

void TweenCore::Rewind() {
    // A tween that never started has applied nothing to undo. `started` stays set, so Begin and
    // onStart do not run again on replay.
    if (started && TargetAlive())
        Render(0, 0);
    position = 0;
    complete = false;
}

void TweenCore::Kill(bool completeFirst) {
    if (killed)
        return;
    // Jumping to the end runs onComplete, which may itself kill the tween, hence the second check.
    // Endless tweens have no end to jump to.
    if (completeFirst && !complete && loops >= 0)
        Goto(FullDuration());
    if (killed)
        return;
    killed = true;
    if (onKill && TargetAlive())
        onKill();
    Release();
}

void TweenCore::Release() {
    if (busy_ > 0)
        releasePending_ = true;
    else
        ReleaseResources();
}

void TweenCore::ReleaseResources() {
    // A finished tween keeps nothing alive: handles may outlive it, and callbacks may hold handles.
    onStart = nullptr;
    onUpdate = nullptr;
    onComplete = nullptr;
    onKill = nullptr;
}

// ---- handle --------------------------------------------------------------------------------

bool Tween::IsActive() const {
    auto& c = core_;
    return c && !c->killed;
}

bool Tween::IsPlaying() const {
    auto& c = core_;
    return c && !c->killed && !c->paused && !c->complete;
}

bool Tween::IsComplete() const {
    auto& c = core_;
    return c && c->complete;
}

float Tween::Duration() const {
    auto& c = core_;
    return c ? c->duration : 0.0f;
}

float Tween::Elapsed() const {
    auto& c = core_;
    // Zero during the delay; afterwards it counts across all laps, while Duration() is one lap.
    return c ? static_cast<float>(std::max(0.0, c->position - c->delay)) : 0.0f;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto& c = core_; c && !AsSequence(c))
        c->ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // Fixed once started, since changing it would make the progress jump.
    if (auto& c = core_; c && !c->started)
        c->delay = std::max(seconds, 0.0f);
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (auto& c = core_) {
        // Any negative count means endless, and 0 becomes 1.
        c->loops = loops < 0 ? -1 : std::max(loops, 1);
        c->loopType = type;
    }
    return *this;
}

Tween& Tween::SetUpdate(bool ignoreTimeScale) {
    if (auto& c = core_)
        c->ignoreTimeScale = ignoreTimeScale;
    return *this;
}

Tween& Tween::SetTarget(const Object* target) {
    if (auto& c = core_) {
        c->target = target;
        c->guard = target ? target->Control() : nullptr;
    }
    return *this;
}

Tween& Tween::OnStart(std::function<void()> fn) {
    if (auto& c = core_)
        c->onStart = std::move(fn);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (auto& c = core_)
        c->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (auto& c = core_)
        c->onComplete = std::move(fn);
    return *this;
}

Tween& Tween::OnKill(std::function<void()> fn) {
    if (auto& c = core_)
        c->onKill = std::move(fn);
    return *this;
}

void Tween::Kill(bool complete) {
    auto& c = core_;
    if (!c || c->killed)
        return;
    if (c->nested) {
        Log::Error("Tween::Kill(): a tween inside a sequence ends with its sequence");
        return;
    }
    c->Kill(complete);
}

void Tween::Pause() {
    if (auto& c = core_)
        c->paused = true;
}

void Tween::Play() {
    if (auto& c = core_)
        c->paused = false;
}

// ---- sequence ------------------------------------------------------------------------------

Sequence& Sequence::Append(const Tween& tween) {
    auto& c = core_;
    auto child = tween.Core();
    if (auto* s = AsSequence(c); s && child) {
        // Read before Add, which extends the span.
        double start = s->span;
        if (s->Add({start, child, {}}, "Append"))
            s->lastAppendStart = start;
    }
    return *this;
}

Sequence& Sequence::Join(const Tween& tween) {
    auto& c = core_;
    auto child = tween.Core();
    // Starts with the last appended tween: after appending 2 s and then 1 s, a joined tween starts
    // at 2. Intervals, inserts and callbacks do not move that point.
    if (auto* s = AsSequence(c); s && child)
        s->Add({s->lastAppendStart, child, {}}, "Join");
    return *this;
}

Sequence& Sequence::Insert(float time, const Tween& tween) {
    auto& c = core_;
    auto child = tween.Core();
    if (auto* s = AsSequence(c); s && child)
        s->Add({std::max(0.0, static_cast<double>(time)), child, {}}, "Insert");
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (auto* s = AsSequence(core_); s && !s->started) {
        // Lengthens the timeline without an entry, so the next Append starts after the gap.
        s->span += std::max(seconds, 0.0f);
        s->duration = static_cast<float>(s->span);
    }
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (auto* s = AsSequence(core_); s && !s->started)
        s->Shift(std::max(seconds, 0.0f));
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    // A callback has no length, so the next Append starts at the same time and runs after it.
    if (auto* s = AsSequence(core_))
        s->Add({s->span, nullptr, std::move(fn)}, "AppendCallback");
    return *this;
}

Sequence& Sequence::InsertCallback(float time, std::function<void()> fn) {
    if (auto* s = AsSequence(core_))
        s->Add({std::max(0.0, static_cast<double>(time)), nullptr, std::move(fn)}, "InsertCallback");
    return *this;
}

namespace detail {
// SequenceCore is local to this source, so others obtain one here as a plain TweenCore.
std::shared_ptr<TweenCore> MakeSequenceCore() {
    return std::make_shared<SequenceCore>();
}
} // namespace detail

} // namespace engine
