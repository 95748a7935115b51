// A full-screen mask that highlights one UI element: Show hands the guide-mask material the
// target's centre and half size in the mask's own coordinates, opens a circle wide enough to
// clear the whole mask, and shrinks it onto `radius` over `shrinkSeconds` of game time; then the
// callback runs. The shader ("UI/GuideMask", engine/render/UIGuideMaskShader.h) draws the hole
// from the four values "_EXTENX", "_EXTENY", "_Center" and "_Silder". The mask keeps its last
// values until the next Show.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"
#include "engine/ui/Image.h"
#include "game/foundation/Singletons.h"

#include <functional>
#include <memory>

class UIGuideMask : public OptimizedComponent {
public:
    engine::Ref<engine::Image> maskImg; // the mask image; its material receives the values
    float radius = 0;                   // the final circle radius, in the mask's local units
    float circleRadius = 0;             // the starting radius: the largest ever computed here
    float extenX = 0, extenY = 0;       // half width and half height of the target
    std::function<void()> onShrinkEnd;
    float currentRadius = 0;
    float timer = 0;
    float shrinkSeconds = 1;

    std::string TypeName() const override { return "UIGuideMask"; }

    // The material of `maskImg`: its own copy, made on first use, so that two masks showing at
    // once do not share their values through the material asset. None without an image or
    // material.
    engine::Material* MaskMaterial();

    // Highlights `target` (a UI node); none or a node without a rectangle is refused (logged).
    void Show(engine::Node* target, std::function<void()> onShrinkEnd);
    // A screen point (the UI is a screen overlay: world space is screen pixels) in the local
    // coordinates of the mask's rectangle.
    engine::Vector2 WordToMaskPos(engine::Vector3 position) const;
    void ShrinkEnd();

private:
    engine::Routine ShrinkRoutine();
    engine::RoutineHandle shrink_;
    std::shared_ptr<engine::Material> ownMaterial_;
};
