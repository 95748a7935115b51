// Graphics: UI elements that draw into a canvas and catch the pointer (images, texts).
// A graphic needs a RectTransform on its node; its drawn colour is `color` times the tint that a
// selectable's colour transition sets, times the alpha of the canvas groups above it.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/UIDraw.h"
#include "engine/ui/RectTransform.h"

#include <memory>

namespace engine {

class Canvas;

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    AssetRef<Material> material; // none: the default UI shader

    RectTransform* GetRectTransform() const;
    Canvas* GetCanvas() const;

    // Colour multiplier of the selectable transitions (not saved with the prefab).
    Color Tint() const { return tint_; }
    void SetTint(Color c) { tint_ = c; }
    Color DrawColor(float groupAlpha) const;

    // Adds this graphic's elements; `toScreen` maps its local space to screen pixels.
    virtual void Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) = 0;
    // Whether a screen point hits this graphic (inside its rectangle by default).
    virtual bool Raycast(Vector2 screen) const;

    // Layout sizes (a content-size fitter or layout group asks for them); -1: no opinion.
    virtual float PreferredWidth() const { return -1; }
    virtual float PreferredHeight() const { return -1; }
    // Sets the rectangle to the preferred size.
    void SetNativeSize();

private:
    Color tint_ = Color::White();
};

// Clips the children to this node's rectangle (axis-aligned on screen) and stops the pointer
// outside it. `showMaskGraphic` false hides the node's own graphic while keeping the clip.
class Mask : public Component {
public:
    bool showMaskGraphic = true;
    std::string TypeName() const override { return "Mask"; }
};

// A mask that needs no graphic of its own.
class RectMask2D : public Component {
public:
    std::string TypeName() const override { return "RectMask2D"; }
};

// The screen rectangle a mask on `rect` clips to.
Rect ScreenClipRect(const RectTransform& rect);

} // namespace engine
