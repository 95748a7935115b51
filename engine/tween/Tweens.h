// Making and controlling tweens. Every tween of a transform targets that transform, so
// Tweens::Kill(&transform) stops them all; tweens of any other object are one line over To():
//
//   Tweens::To<float>(&image, [&image] { return image.Alpha(); }, [&image](float a) { image.SetAlpha(a); },
//                     0.0f, 0.3f);
//
// Tweens advance in the frame's animation step (after routines), on scaled time unless SetUpdate(true).
#pragma once

#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

#include <concepts>
#include <functional>
#include <type_traits>
#include <vector>

namespace engine {

class Transform;
class Runtime;

// Fast: the shortest turn to the goal. Beyond360: the Euler angles themselves are interpolated, so a
// goal of (0, 720, 0) turns twice.
enum class RotateMode { Fast, Beyond360 };
enum class PathType { Linear, CatmullRom };

namespace Tweens {

Tween Move(Transform& t, Vector3 world, float duration);
Tween MoveX(Transform& t, float x, float duration);
Tween MoveY(Transform& t, float y, float duration);
Tween MoveZ(Transform& t, float z, float duration);
Tween LocalMove(Transform& t, Vector3 local, float duration);
Tween LocalMoveX(Transform& t, float x, float duration);
Tween LocalMoveY(Transform& t, float y, float duration);
Tween LocalMoveZ(Transform& t, float z, float duration);
Tween Scale(Transform& t, Vector3 scale, float duration);
Tween Scale(Transform& t, float scale, float duration);
Tween Rotate(Transform& t, Vector3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
Tween LocalRotate(Transform& t, Vector3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
Tween LocalRotateQuaternion(Transform& t, Quaternion rotation, float duration);
// Along the points (world or local), starting from where the node is; the speed is even along the
// whole way, which the ease then shapes.
Tween Path(Transform& t, std::vector<Vector3> points, float duration, PathType type = PathType::Linear);
Tween LocalPath(Transform& t, std::vector<Vector3> points, float duration, PathType type = PathType::Linear);
// A swing away by `punch` and back, `vibrato` times, fading out; ends where it started.
Tween PunchScale(Transform& t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1);

// Any value with a getter and a setter. `target` guards the tween (may be null for free values).
// T is float, Vector2, Vector3, Color or Quaternion (spherical).
template <class T>
Tween To(const Object* target, std::type_identity_t<std::function<T()>> getter,
         std::type_identity_t<std::function<void(T)>> setter, T end, float duration);

// Colour and alpha of anything with Color() and SetColor(Color).
template <class W>
requires requires(W& w, engine::Color c) {
    { w.Color() } -> std::convertible_to<engine::Color>;
    w.SetColor(c);
}
Tween ColorOf(W& w, engine::Color to, float duration) {
    W* p = &w;
    return To<engine::Color>(
        p, [p] { return static_cast<engine::Color>(p->Color()); }, [p](engine::Color c) { p->SetColor(c); }, to,
        duration);
}
template <class W>
requires requires(W& w, engine::Color c) {
    { w.Color() } -> std::convertible_to<engine::Color>;
    w.SetColor(c);
}
Tween FadeOf(W& w, float alpha, float duration) {
    W* p = &w;
    return To<float>(
        p, [p] { return static_cast<engine::Color>(p->Color()).a; },
        [p](float a) {
            engine::Color c = p->Color();
            c.a = a;
            p->SetColor(c);
        },
        alpha, duration);
}

// The same for anything with a public `color` field (the UI's Graphic: images and texts).
template <class W>
requires requires(W& w) {
    { w.color } -> std::convertible_to<engine::Color>;
}
Tween ColorOf(W& w, engine::Color to, float duration) {
    W* p = &w;
    return To<engine::Color>(
        p, [p] { return static_cast<engine::Color>(p->color); }, [p](engine::Color c) { p->color = c; }, to, duration);
}
template <class W>
requires requires(W& w) {
    { w.color } -> std::convertible_to<engine::Color>;
}
Tween FadeOf(W& w, float alpha, float duration) {
    W* p = &w;
    return To<float>(
        p, [p] { return static_cast<engine::Color>(p->color).a; }, [p](float a) { p->color.a = a; }, alpha, duration);
}

// A free value from `from` to `to`, handed to `onValue` each step.
Tween Float(float from, float to, float duration, std::function<void(float)> onValue);
// `fn` after `delay` seconds.
Tween DelayedCall(float delay, std::function<void()> fn, bool ignoreTimeScale = false);
Sequence NewSequence();

// Kills every running tween of `target` (not those inside sequences); returns how many.
int Kill(const Object* target, bool complete = false);
int KillAll(bool complete = false);
bool IsTweening(const Object* target);
int ActiveCount();

Ease DefaultEase();
void SetDefaultEase(Ease ease);

// Adds a tween made by hand (a custom TweenCore) to the current runtime.
Tween Start(std::shared_ptr<TweenCore> core);

} // namespace Tweens

extern template Tween Tweens::To<float>(const Object*, std::function<float()>, std::function<void(float)>, float,
                                        float);
extern template Tween Tweens::To<Vector2>(const Object*, std::function<Vector2()>, std::function<void(Vector2)>,
                                          Vector2, float);
extern template Tween Tweens::To<Vector3>(const Object*, std::function<Vector3()>, std::function<void(Vector3)>,
                                          Vector3, float);
extern template Tween Tweens::To<Color>(const Object*, std::function<Color()>, std::function<void(Color)>, Color,
                                        float);
extern template Tween Tweens::To<Quaternion>(const Object*, std::function<Quaternion()>,
                                             std::function<void(Quaternion)>, Quaternion, float);

} // namespace engine
