/*
 * Makes tweens and advances them once per frame. A factory function wraps its accessors or path
 * and punch settings in a core, Prepare fills the common fields, and Start hands the core to the
 * manager of the current runtime. That manager runs as an Animate hook: it adds the frame's delta
 * to each running core's position through Goto, which leads to Begin and Apply, and drops cores
 * that have ended. The returned handle shares the core with the manager, so settings chained onto
 * it in the same statement are in place before the first step. The default ease is copied into a
 * core when it is made.
 */
#include "engine/tween/Tweens.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace detail {
std::shared_ptr<TweenCore> MakeSequenceCore();
} // namespace detail

namespace {

// The running tweens of one runtime, advanced at its animation step. Owned by that hook, so it goes
// away with the runtime.
class TweenManager {
public:
    // Registering here lets Of find the manager as soon as it exists, so a runtime gets one
    // manager and one hook.
    explicit TweenManager(Runtime& rt) : runtime_(rt) { Registry().emplace_back(&rt, this); }
    // Without this, a later runtime placed at the same address would be matched to a dead manager.
    ~TweenManager() {
        std::erase_if(Registry(), [this](auto& p) { return p.second == this; });
    }

    // Finds the manager of `rt` or makes it on first use. The reference is good for as long as the
    // runtime keeps the hook.
    static TweenManager& Of(Runtime& rt) {
        for (auto& [r, m] : Registry())
            if (r == &rt)
                return *m;
        auto manager = std::make_shared<TweenManager>(rt);
        // The lambda's copy of the pointer is what keeps the manager alive; the registry holds
        // plain pointers only.
        rt.AddHook(FrameHook::Animate, [manager](float) { manager->Update(); });
        return *manager;
    }
    static TweenManager& Current() { return Of(Runtime::Current()); }

    // May be called from a callback while Update is looping, so the vector can grow and move its
    // elements under that loop.
    void Add(std::shared_ptr<TweenCore> core) { active_.push_back(std::move(core)); }

    void Update() {
        const TimeState& time = runtime_.Time();
        // Index loop over the tweens present now: tweens made by callbacks start next frame.
        size_t n = active_.size();
        for (size_t i = 0; i < n; ++i) {
            // A copy, not a reference: a callback that adds a tween may reallocate the vector, and
            // the core has to outlive its own step.
            std::shared_ptr<TweenCore> c = active_[i];
            if (c->killed || c->nested || c->paused)
                continue;
            double dt = c->ignoreTimeScale ? time.unscaledDeltaTime : time.deltaTime;
            // Goto has already run the completion, so Kill(false) only ends the tween. With
            // duration 0.2, no delay and position 0.19, a step of 0.02 completes it here. If a
            // callback killed it meanwhile, it is not killed again.
            if (c->Goto(c->position + dt) && !c->killed)
                c->Kill(false);
        }
        // Removal waits until after the loop so that indices stay valid. Nested cores leave too,
        // since their sequence drives them from now on; paused ones stay.
        std::erase_if(active_, [](const std::shared_ptr<TweenCore>& c) { return c->killed || c->nested; });
    }

    // The liveness test matters because a new object may sit at the address of a destroyed one,
    // and tweens of the old object must not match it. Killed cores stay listed until the next
    // Update removes them.
    int Kill(const Object* target, bool complete) {
        int count = 0;
        // Copy: completion callbacks may start or kill tweens.
        auto list = active_;
        // The flags are read as the loop reaches each core, so one killed by an earlier callback
        // is not counted. Tweens started by these callbacks are not in the copy and survive.
        for (auto& c : list)
            if (c->target == target && !c->killed && !c->nested && c->TargetAlive()) {
                c->Kill(complete);
                ++count;
            }
        return count;
    }

    // Targets are not looked at, so a tween whose target is gone is killed and counted as well.
    int KillAll(bool complete) {
        int count = 0;
        auto list = active_;
        for (auto& c : list)
            if (!c->killed && !c->nested) {
                c->Kill(complete);
                ++count;
            }
        return count;
    }

    // Paused tweens count as well. The flags have to be tested because ended cores remain in the
    // list until Update sweeps it.
    bool IsTweening(const Object* target) const {
        return std::any_of(active_.begin(), active_.end(), [target](auto& c) {
            return c->target == target && !c->killed && !c->nested && c->TargetAlive();
        });
    }

    int ActiveCount() const {
        return static_cast<int>(std::count_if(active_.begin(), active_.end(),
                                              [](auto& c) { return !c->killed && !c->nested && c->TargetAlive(); }));
    }

private:
    static std::vector<std::pair<Runtime*, TweenManager*>>& Registry() {
        static std::vector<std::pair<Runtime*, TweenManager*>> registry;
        return registry;
    }
    Runtime& runtime_;
    std::vector<std::shared_ptr<TweenCore>> active_;
};

// One value shared by all runtimes. Prepare copies it, so a change affects only tweens made
// afterwards.
Ease& DefaultEaseValue() {
    static Ease ease = Ease::OutQuad;
    return ease;
}

// ---- interpolation -------------------------------------------------------------------------

float Interp(float a, float b, float t) {
    // `t` is not clamped: from 0 to 10, a share of 1.1 gives 11, which lets overshooting eases
    // pass the goal.
    return a + (b - a) * t;
}
Vector2 Interp(Vector2 a, Vector2 b, float t) {
    return a + (b - a) * t;
}
Vector3 Interp(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}
Color Interp(Color a, Color b, float t) {
    return a + (b - a) * t;
}
// Spherical, along the shorter arc, and past the ends for overshooting curves.
Quaternion Interp(Quaternion a, Quaternion b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; flipping one end when the dot is negative picks the shorter
    // way round.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa, wb;
    // Below about 1.8 degrees between the quaternions, sin(theta) gets too small to divide by.
    // Linear weights are close enough there, and Normalized() restores the length.
    if (dot > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        float theta = std::acos(std::min(dot, 1.0f));
        float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

template <class T> class ValueTween final : public TweenCore {
public:
    // The closures usually hold a plain pointer to the target; the guard ends the tween before
    // that pointer goes stale.
    std::function<T()> getter;
    std::function<void(T)> setter;
    T start{}, end{};

protected:
    void Begin() override { start = getter(); }
    void Apply(float share) override { setter(Interp(start, end, share)); }
    // Drops the closures as well, so what they captured is freed even while someone still holds a
    // handle to the ended tween.
    void ReleaseResources() override {
        TweenCore::ReleaseResources();
        getter = nullptr;
        setter = nullptr;
    }
};

// Fills the fields shared by all tweens. A null target leaves the guard empty, which TargetAlive
// takes as alive. It overwrites the ease, so a caller with its own ease sets it afterwards.
std::shared_ptr<TweenCore> Prepare(std::shared_ptr<TweenCore> core, const Object* target, float duration) {
    core->target = target;
    core->guard = target ? target->Control() : nullptr;
    core->duration = std::max(duration, 0.0f);
    core->ease = DefaultEaseValue();
    return core;
}

// A move along sampled points, at even speed.
class PathTween final : public TweenCore {
public:
    Transform* tr = nullptr;
    bool local = false;
    PathType type = PathType::Linear;
    std::vector<Vector3> points;

protected:
    // Turns the way into a polyline with running lengths. The node's position at this moment
    // becomes the first point, in the same space as `points`.
    void Begin() override {
        std::vector<Vector3> way;
        way.push_back(local ? tr->LocalPosition() : tr->Position());
        way.insert(way.end(), points.begin(), points.end());
        samples_.clear();
        // With only two points the curve would be a straight line, so it takes the linear branch.
        if (type == PathType::CatmullRom && way.size() > 2) {
            constexpr int perSegment = 16;
            for (size_t i = 0; i + 1 < way.size(); ++i) {
                // The end segments lack an outer neighbour, so the end point is used twice: p0
                // equals p1 in the first and p3 equals p2 in the last.
                Vector3 p0 = way[i > 0 ? i - 1 : i], p1 = way[i], p2 = way[i + 1];
                Vector3 p3 = way[i + 2 < way.size() ? i + 2 : i + 1];
                // u = 1 is left out because it is the next segment's u = 0. Three way points give
                // 2 * 16 samples plus the final point, 33 in all.
                for (int k = 0; k < perSegment; ++k) {
                    float u = static_cast<float>(k) / perSegment, u2 = u * u, u3 = u2 * u;
                    samples_.push_back((p1 * 2 + (p2 - p0) * u + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * u2 +
                                        (p1 * 3 - p0 - p2 * 3 + p3) * u3) *
                                       0.5f);
                }
            }
            samples_.push_back(way.back());
        } else {
            samples_ = way;
        }
        // lengths_[i] is the distance travelled up to samples_[i], so both vectors have the same
        // size and lengths_ never decreases.
        lengths_.assign(1, 0.0f);
        for (size_t i = 1; i < samples_.size(); ++i)
            lengths_.push_back(lengths_.back() + Vector3::Distance(samples_[i - 1], samples_[i]));
    }
    // Finds the point at `share` of the total length. A share of 1 or more, or a path without
    // length, lands exactly on the last point; a negative share stays at the first.
    void Apply(float share) override {
        Vector3 p = samples_.back();
        float total = lengths_.back();
        if (total > 0 && share < 1) {
            float d = Mathf::Clamp01(share) * total;
            // upper_bound gives the first sample beyond `d`. With lengths 0, 3, 7 and d = 5 it
            // gives i = 2 and u = (5 - 3) / 4 = 0.5. The clamp keeps i - 1 and i inside the
            // samples when rounding puts `d` at the total.
            size_t i = static_cast<size_t>(std::upper_bound(lengths_.begin(), lengths_.end(), d) - lengths_.begin());
            i = std::clamp<size_t>(i, 1, samples_.size() - 1);
            float segment = lengths_[i] - lengths_[i - 1];
            float u = segment > 0 ? (d - lengths_[i - 1]) / segment : 1.0f;
            p = Vector3::LerpUnclamped(samples_[i - 1], samples_[i], u);
        }
        if (local)
            tr->SetLocalPosition(p);
        else
            tr->SetPosition(p);
    }

private:
    std::vector<Vector3> samples_;
    std::vector<float> lengths_;
};

// A fading swing around the start value.
class PunchTween final : public TweenCore {
public:
    Transform* tr = nullptr;
    bool scale = false;
    Vector3 punch{};
    int vibrato = 10;
    float elasticity = 1;

protected:
    void Begin() override { start_ = scale ? tr->LocalScale() : tr->LocalPosition(); }
    void Apply(float share) override {
        Vector3 v = start_;
        // At the end the offset is skipped, so the exact start value is written back without
        // rounding residue.
        if (share < 1) {
            // `vibrato` counts half waves, to alternating sides. With 10, a share of 0.05 is the
            // first peak: sin(PI / 2) = 1, times the fade 0.95. Elasticity scales only the swings
            // to the far side; 0 removes them.
            float wave = std::sin(share * Mathf::PI * static_cast<float>(std::max(vibrato, 1)));
            if (wave < 0)
                wave *= elasticity;
            v = start_ + punch * (wave * (1 - share));
        }
        if (scale)
            tr->SetLocalScale(v);
        else
            tr->SetLocalPosition(v);
    }

private:
    Vector3 start_{};
};

// Has no value to set; only its delay and callbacks matter.
class CallTween final : public TweenCore {
protected:
    void Apply(float) override {}
};

} // namespace

namespace Tweens {

// Hand a core in once: Add does not look for duplicates, and a core listed twice would advance
// twice per frame.
Tween Start(std::shared_ptr<TweenCore> core) {
    TweenManager::Current().Add(core);
    return Tween(core);
}

// type_identity_t keeps the accessors out of deduction, so lambdas convert to std::function and T
// comes from `end` or is named by the caller.
template <class T>
Tween To(const Object* target, std::type_identity_t<std::function<T()>> getter,
         std::type_identity_t<std::function<void(T)>> setter, T end, float duration) {
    auto core = std::make_shared<ValueTween<T>>();
    core->getter = std::move(getter);
    core->setter = std::move(setter);
    core->end = end;
    return Start(Prepare(core, target, duration));
}

// The template body is visible only here, so other files can use just these types. A new one needs
// an Interp overload, a line here and an extern line in the header.
template Tween To<float>(const Object*, std::function<float()>, std::function<void(float)>, float, float);
template Tween To<Vector2>(const Object*, std::function<Vector2()>, std::function<void(Vector2)>, Vector2, float);
template Tween To<Vector3>(const Object*, std::function<Vector3()>, std::function<void(Vector3)>, Vector3, float);
template Tween To<Color>(const Object*, std::function<Color()>, std::function<void(Color)>, Color, float);
template Tween To<Quaternion>(const Object*, std::function<Quaternion()>, std::function<void(Quaternion)>, Quaternion,
                              float);

Tween Move(Transform& t, Vector3 world, float duration) {
    Transform* p = &t;
    return To<Vector3>(
        p, [p] { return p->Position(); }, [p](Vector3 v) { p->SetPosition(v); }, world, duration);
}

namespace {
// Each step reads the whole position again and replaces one component, so tweens of different axes
// can run on one transform together.
Tween MoveAxis(Transform& t, int axis, float value, float duration, bool local) {
    Transform* p = &t;
    auto read = [p, local] { return local ? p->LocalPosition() : p->Position(); };
    return To<float>(
        p,
        [read, axis] {
            Vector3 v = read();
            return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
        },
        [p, read, axis, local](float x) {
            Vector3 v = read();
            (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = x;
            if (local)
                p->SetLocalPosition(v);
            else
                p->SetPosition(v);
        },
        value, duration);
}
} // namespace

Tween MoveX(Transform& t, float x, float duration) {
    return MoveAxis(t, 0, x, duration, false);
}
Tween MoveY(Transform& t, float y, float duration) {
    return MoveAxis(t, 1, y, duration, false);
}
Tween MoveZ(Transform& t, float z, float duration) {
    return MoveAxis(t, 2, z, duration, false);
}

Tween LocalMove(Transform& t, Vector3 local, float duration) {
    Transform* p = &t;
    return To<Vector3>(
        p, [p] { return p->LocalPosition(); }, [p](Vector3 v) { p->SetLocalPosition(v); }, local, duration);
}

Tween LocalMoveX(Transform& t, float x, float duration) {
    return MoveAxis(t, 0, x, duration, true);
}
Tween LocalMoveY(Transform& t, float y, float duration) {
    return MoveAxis(t, 1, y, duration, true);
}
Tween LocalMoveZ(Transform& t, float z, float duration) {
    return MoveAxis(t, 2, z, duration, true);
}

Tween Scale(Transform& t, Vector3 scale, float duration) {
    Transform* p = &t;
    return To<Vector3>(
        p, [p] { return p->LocalScale(); }, [p](Vector3 v) { p->SetLocalScale(v); }, scale, duration);
}

Tween Scale(Transform& t, float scale, float duration) {
    return Scale(t, Vector3{scale, scale, scale}, duration);
}

// Beyond360 has to avoid quaternions: Quaternion::Euler of 720 degrees is the same rotation as
// none, and the turns would be lost.
Tween Rotate(Transform& t, Vector3 eulerDegrees, float duration, RotateMode mode) {
    Transform* p = &t;
    if (mode == RotateMode::Beyond360)
        return To<Vector3>(
            p, [p] { return p->EulerAngles(); }, [p](Vector3 e) { p->SetEulerAngles(e); }, eulerDegrees, duration);
    return To<Quaternion>(
        p, [p] { return p->Rotation(); }, [p](Quaternion q) { p->SetRotation(q); }, Quaternion::Euler(eulerDegrees),
        duration);
}

Tween LocalRotate(Transform& t, Vector3 eulerDegrees, float duration, RotateMode mode) {
    Transform* p = &t;
    if (mode == RotateMode::Beyond360)
        return To<Vector3>(
            p, [p] { return p->LocalEulerAngles(); }, [p](Vector3 e) { p->SetLocalEulerAngles(e); }, eulerDegrees,
            duration);
    return LocalRotateQuaternion(t, Quaternion::Euler(eulerDegrees), duration);
}

Tween LocalRotateQuaternion(Transform& t, Quaternion rotation, float duration) {
    Transform* p = &t;
    return To<Quaternion>(
        p, [p] { return p->LocalRotation(); }, [p](Quaternion q) { p->SetLocalRotation(q); }, rotation, duration);
}

namespace {
Tween MakePath(Transform& t, std::vector<Vector3> points, float duration, PathType type, bool local) {
    auto core = std::make_shared<PathTween>();
    core->tr = &t;
    core->local = local;
    core->type = type;
    core->points = std::move(points);
    return Start(Prepare(core, &t, duration));
}
Tween MakePunch(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity, bool scale) {
    auto core = std::make_shared<PunchTween>();
    core->tr = &t;
    core->scale = scale;
    core->punch = punch;
    core->vibrato = vibrato;
    core->elasticity = Mathf::Clamp01(elasticity);
    Prepare(core, &t, duration);
    // Must follow Prepare, which sets the default ease.
    core->ease = Ease::Linear; // the swing fades by itself
    return Start(core);
}
} // namespace

Tween Path(Transform& t, std::vector<Vector3> points, float duration, PathType type) {
    return MakePath(t, std::move(points), duration, type, false);
}
Tween LocalPath(Transform& t, std::vector<Vector3> points, float duration, PathType type) {
    return MakePath(t, std::move(points), duration, type, true);
}
Tween PunchScale(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity) {
    return MakePunch(t, punch, duration, vibrato, elasticity, true);
}
Tween PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity) {
    return MakePunch(t, punch, duration, vibrato, elasticity, false);
}

// No target guards this tween, so whatever `onValue` captures must outlive it, unless SetTarget
// names an object. Tweens::Kill cannot find it by a null target; the handle or KillAll can.
Tween Float(float from, float to, float duration, std::function<void(float)> onValue) {
    return To<float>(
        nullptr, [from] { return from; }, std::move(onValue), to, duration);
}

// The duration is 0, so the delay is the whole tween and `fn` is its completion. Killing it with
// `complete` therefore runs `fn` early; without, `fn` is dropped.
Tween DelayedCall(float delay, std::function<void()> fn, bool ignoreTimeScale) {
    auto core = std::make_shared<CallTween>();
    Prepare(core, nullptr, 0);
    core->delay = std::max(delay, 0.0f);
    core->ignoreTimeScale = ignoreTimeScale;
    core->onComplete = std::move(fn);
    return Start(core);
}

// Registered like any tween. Tweens put into it were registered by their own Start, and Update
// drops them once they are marked nested.
Sequence NewSequence() {
    auto core = detail::MakeSequenceCore();
    TweenManager::Current().Add(core);
    return Sequence(core);
}

int Kill(const Object* target, bool complete) {
    // Tweens without a target store null, so a null argument would otherwise match all of them.
    if (!target)
        return 0;
    return TweenManager::Current().Kill(target, complete);
}
int KillAll(bool complete) {
    return TweenManager::Current().KillAll(complete);
}
bool IsTweening(const Object* target) {
    return target && TweenManager::Current().IsTweening(target);
}
int ActiveCount() {
    return TweenManager::Current().ActiveCount();
}

Ease DefaultEase() {
    return DefaultEaseValue();
}
void SetDefaultEase(Ease ease) {
    DefaultEaseValue() = ease;
}

} // namespace Tweens
} // namespace engine
