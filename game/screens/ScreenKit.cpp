/*
 * Starts the tweens and keeps the list behind flying icons, and guards widget writes against null
 * and unchanged values. FlyingStars holds weak handles: Make adds one, Fly starts two tweens on
 * that node, and the caller has to run Land from the flight's completion, since Fly registers no
 * callback itself.
 */
#include "game/screens/ScreenKit.h"

#include "game/paths/CurveUtils.h"

#include "engine/core/Motion.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Text.h"

namespace ScreenKit {

// The start point is read from `t` at the call, so the transform must already be in place.
engine::Tween FlyAlongCurve(engine::Transform& t, engine::Vector3 center, engine::Vector3 to, float duration) {
    return engine::Tweens::Path(t, CurveUtils::GetBezierPoints(t.Position(), center, to, CurvePoints),
                                engine::Motion::FlightSeconds(duration));
}

engine::Node* FlyingStars::Make(const engine::Ref<engine::Node>& starTemplate, engine::Transform& parent) {
    if (!starTemplate)
        return nullptr;
    engine::Node* star = engine::Prefab::Clone(*starTemplate, &parent.GetNode());
    star->SetActive(true);
    stars_.emplace_back(star);
    return star;
}

engine::Tween FlyingStars::Fly(engine::Node& star, engine::Vector3 center, engine::Vector3 to, float growSeconds,
                               float flySeconds) {
    // This tween's handle is dropped: a callback on the returned tween waits for the flight, not
    // for the growth.
    engine::Tweens::Scale(star.GetTransform(), 1.0f, engine::Motion::FlightSeconds(growSeconds));
    return FlyAlongCurve(star.GetTransform(), center, to, flySeconds);
}

// With a null star this still sweeps out dead handles and destroys nothing.
void FlyingStars::Land(engine::Node* star) {
    // Weak handles: a star destroyed elsewhere reads as none and goes too.
    stars_.remove_if([star](const engine::Ref<engine::Node>& s) { return !s || s.Get() == star; });
    if (star)
        engine::Destroy(star);
}

void FlyingStars::Clear() {
    for (auto& star : stars_)
        if (star)
            engine::Destroy(star.Get());
    stars_.clear();
}

void Punch(engine::Transform& counter) {
    if (engine::Motion::Reduced())
        return;
    // Two sequences would fight over the scale, so the earlier one ends first. The targets are
    // absolute: a counter caught at 1.1 still finishes at 1.
    engine::Tweens::Kill(&counter);
    engine::Tweens::NewSequence()
        .Append(engine::Tweens::Scale(counter, engine::Vector3{1.2f, 1.2f, 1}, 0.1f))
        .Append(engine::Tweens::Scale(counter, engine::Vector3{1, 1, 1}, 0.1f));
}

void SetActive(engine::Node* node, bool active) {
    if (node && node->ActiveSelf() != active)
        node->SetActive(active);
}

void SetText(engine::Text* text, const std::string& value) {
    if (text && text->text != value)
        text->text = value;
}

engine::Routine ActivateAfter(engine::Ref<engine::Node> node, float seconds) {
    co_await engine::WaitForSecondsRealtime(seconds);
    // The node may have been destroyed during the wait, so the handle is tested after it.
    if (node)
        node->SetActive(true);
}

} // namespace ScreenKit
