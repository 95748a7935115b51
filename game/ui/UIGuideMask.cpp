/*
 * Measures the target in the mask's local coordinates, passes the result to the material and runs
 * a routine that narrows the circle. Show prepares the values and starts ShrinkRoutine, which
 * updates the radius each frame and ends in ShrinkEnd. A new Show replaces both the running shrink
 * and its callback, so the earlier callback does not run.
 */
#include "game/ui/UIGuideMask.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

TRAYFALL_COMPONENT(UIGuideMask) {
    type.Field("maskImg", &UIGuideMask::maskImg)
        .Field("radius", &UIGuideMask::radius)
        .Field("circleRadius", &UIGuideMask::circleRadius)
        .Field("shrinkSeconds", &UIGuideMask::shrinkSeconds);
}

engine::Material* UIGuideMask::MaskMaterial() {
    engine::Image* img = maskImg.Get();
    if (!img || !img->material)
        return nullptr;
    // After the first call the image holds the clone and the test fails. If another material is
    // assigned to the image later, that one is cloned in turn.
    if (ownMaterial_ != img->material) {
        ownMaterial_ = img->material->Clone();
        img->material = ownMaterial_;
    }
    return ownMaterial_.get();
}

// Prefers the image's rectangle, then the rectangle of this node; with neither, the point comes
// back unconverted.
engine::Vector2 UIGuideMask::WordToMaskPos(engine::Vector3 position) const {
    auto* rect = dynamic_cast<engine::RectTransform*>(&CachedTransform());
    if (maskImg)
        if (auto* own = maskImg->GetRectTransform())
            rect = own;
    if (!rect)
        return {position.x, position.y};
    return rect->WorldToLocalPoint({position.x, position.y, 0});
}

void UIGuideMask::Show(engine::Node* target, std::function<void()> onEnd) {
    auto* rect = target ? dynamic_cast<engine::RectTransform*>(&target->GetTransform()) : nullptr;
    // Returns before any state changes, so a shrink already running goes on with its own callback,
    // and `onEnd` is not called.
    if (!rect) {
        engine::Log::Error("UIGuideMask::Show(): the target is not a UI node; nothing is highlighted");
        return;
    }
    onShrinkEnd = std::move(onEnd);
    // Showing the highlight shows the mask (its shrink runs on the mask's own node).
    if (!GetNode().ActiveSelf())
        GetNode().SetActive(true);
    engine::Material* material = MaskMaterial();

    // bottom-left, top-left, top-right, bottom-right
    auto corners = rect->GetWorldCorners();
    engine::Vector2 bottomLeft = WordToMaskPos(corners[0]);
    engine::Vector2 topLeft = WordToMaskPos(corners[1]);
    engine::Vector2 bottomRight = WordToMaskPos(corners[3]);
    extenY = engine::Vector2::Distance(bottomLeft, topLeft) / 2;
    extenX = engine::Vector2::Distance(bottomLeft, bottomRight) / 2;

    float width = corners[3].x - corners[0].x, height = corners[1].y - corners[0].y;
    engine::Vector2 center = WordToMaskPos({corners[0].x + width / 2, corners[0].y + height / 2, 0});

    engine::RectTransform* maskRect = maskImg ? maskImg->GetRectTransform() : CachedRectTransform();
    // The farthest mask corner sets the radius that covers the whole mask. The old value takes
    // part in the maximum, so a larger radius set in the prefab or by an earlier Show is kept.
    if (maskRect)
        for (const engine::Vector3& corner : maskRect->GetWorldCorners())
            circleRadius = std::max(circleRadius, engine::Vector2::Distance(WordToMaskPos(corner), center));
    currentRadius = circleRadius;

    if (material) {
        material->SetFloat("_EXTENX", extenX);
        material->SetFloat("_EXTENY", extenY);
        material->SetVector("_Center", {center.x, center.y, 0, 0});
        material->SetFloat("_Silder", circleRadius);
    } else {
        engine::Log::Error("UIGuideMask::Show(): the mask image has no material; the highlight is not drawn");
    }

    if (shrink_)
        StopRoutine(shrink_);
    timer = 0;
    shrink_ = StartRoutine(ShrinkRoutine());
}

engine::Routine UIGuideMask::ShrinkRoutine() {
    // A shrinkSeconds of 0 skips the loop, and with it the division.
    while (timer < shrinkSeconds) {
        co_await engine::EndOfFrame();
        timer += engine::Time::DeltaTime();
        // From 1000 to 100 over 1 second, a timer of 0.25 gives 775.
        currentRadius = engine::Mathf::Lerp(circleRadius, radius, timer / shrinkSeconds);
        if (engine::Material* material = MaskMaterial())
            material->SetFloat("_Silder", currentRadius);
    }
    // Cleared before the callback: a Show made from there would otherwise stop the very routine
    // that is running it.
    shrink_ = {};
    ShrinkEnd();
}

void UIGuideMask::ShrinkEnd() {
    if (onShrinkEnd) {
        auto callback = onShrinkEnd;
        callback();
    }
}
