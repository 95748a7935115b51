// Tweens: values that move from where they are to a goal over a duration, on scaled or real time.
//
//   Tween t = Tweens::Scale(tr, 1.4f, 0.2f).OnComplete([this] { SetOutlineFactor(0.1f); });
//   Sequence s = Tweens::NewSequence();
//   s.Append(Tweens::LocalMoveX(tr, 0.3f, 0.1f)).Append(Tweens::Move(tr, goal, 0.2f)).AppendCallback(done);
//   Tweens::Kill(&tr);                              // every tween of that target, without completing
//
// A tween starts at the next animation step of the frame and reads its start value then (after its
// delay). It is guarded by its target: once the target object is destroyed the tween ends quietly,
// with no callback. A handle keeps telling how its tween ended; a tween runs whether or not anyone
// holds a handle.
#pragma once

#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

enum class LoopType { Restart, Yoyo };

// The state of one tween; value tweens and sequences derive from it. Custom tweens derive too and
// implement Begin (read the start value) and Apply (set the value for an eased share).
class TweenCore {
public:
    virtual ~TweenCore() = default;

    float delay = 0;
    float duration = 0;
    int loops = 1; // -1: forever
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    bool ignoreTimeScale = false;
    const Object* target = nullptr;
    std::shared_ptr<ObjectControl> guard; // the target's liveness
    std::function<void()> onStart, onUpdate, onComplete, onKill;

    double position = 0; // local time, delay included
    bool started = false;
    bool complete = false;
    bool killed = false;
    bool paused = false;
    bool nested = false; // part of a sequence, which drives it

    bool TargetAlive() const { return !guard || guard->alive; }
    // Delay plus all loops; infinite for endless loops.
    double FullDuration() const;
    // Moves to local time `time` (clamped), reading start values and running start, update and
    // complete callbacks on the way. Returns true once the tween is complete (or dead).
    bool Goto(double time);
    // Ends the tween: with `complete`, it first jumps to its end (running its completion callback).
    // Without, the value stays where it is. onKill runs in both cases, unless the target is gone.
    void Kill(bool complete);
    // Back to the start values (sequences use it between loops).
    virtual void Rewind();

protected:
    // Drops the callbacks once the tween has ended (deferred while the tween is running them).
    void Release();
    virtual void ReleaseResources();
    virtual void Begin() {}
    // `share` is the eased progress of the current loop (a yoyo loop runs backwards).
    virtual void Apply(float share) = 0;
    // Sequences render whole loops themselves; `loop` is the loop index, `progress` its linear share.
    virtual void Render(int loop, double progress);

private:
    bool GotoImpl(double time);
    int busy_ = 0;
    bool releasePending_ = false;
};

class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<TweenCore> core) : core_(core) {}

    // True while the tween is running or paused (not finished or killed).
    bool IsActive() const;
    explicit operator bool() const { return IsActive(); }
    bool IsPlaying() const;
    bool IsComplete() const;
    // Duration of one loop, without the delay.
    float Duration() const;
    float Elapsed() const;

    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Real time instead of scaled time (window animations, tips).
    Tween& SetUpdate(bool ignoreTimeScale);
    // The object whose destruction ends this tween quietly, and by which Tweens::Kill finds it.
    Tween& SetTarget(const Object* target);
    Tween& OnStart(std::function<void()> fn);
    Tween& OnUpdate(std::function<void()> fn);
    Tween& OnComplete(std::function<void()> fn);
    Tween& OnKill(std::function<void()> fn);

    void Kill(bool complete = false);
    void Complete() { Kill(true); }
    void Pause();
    void Play();

    const std::shared_ptr<TweenCore>& Core() const { return core_; }

protected:
    std::shared_ptr<TweenCore> core_;
};

// A timeline of tweens and callbacks. Append puts a tween after everything so far, Join runs it
// with the last appended one, Insert places it at a time. Tweens in a sequence read their start
// values when the timeline reaches them. A sequence runs linearly; its loops restart.
class Sequence : public Tween {
public:
    Sequence() = default;
    explicit Sequence(std::shared_ptr<TweenCore> core) : Tween(std::move(core)) {}

    Sequence& Append(const Tween& tween);
    Sequence& Join(const Tween& tween);
    Sequence& Insert(float time, const Tween& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> fn);
    Sequence& InsertCallback(float time, std::function<void()> fn);

    Sequence& SetEase(Ease) { return *this; }
    Sequence& SetLoops(int loops, LoopType type = LoopType::Restart) {
        Tween::SetLoops(loops, type);
        return *this;
    }
    Sequence& SetUpdate(bool ignoreTimeScale) {
        Tween::SetUpdate(ignoreTimeScale);
        return *this;
    }
    Sequence& SetTarget(const Object* target) {
        Tween::SetTarget(target);
        return *this;
    }
    Sequence& OnComplete(std::function<void()> fn) {
        Tween::OnComplete(std::move(fn));
        return *this;
    }
};

} // namespace engine
