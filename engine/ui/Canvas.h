// Canvases: the roots of UI drawing and hit testing.
//
// A root canvas lays its rectangle over the whole screen in screen pixels (origin bottom-left), so
// every UI node's world space is the pointer's space. Its CanvasScaler picks the scale: with a
// reference resolution the canvas keeps a logical size of about that resolution on every screen,
// matching the width, the height or a blend of the two. A nested canvas belongs to its parent's
// drawing unless it overrides the sorting, in which case it draws (and catches pointers) as a layer
// of its own ordered by `sortingOrder` among all canvases; ties go to scene order.
#pragma once

#include "engine/anim/EnumField.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/UIDraw.h"
#include "engine/ui/RectTransform.h"

#include <vector>

namespace engine {

class Graphic;
class Runtime;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Component, public UICanvasSource {
public:
    // Overlay and camera canvases both cover the screen in pixels; the UI camera only decides
    // nothing here (the renderer draws UI lists over the scene in both modes).
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    bool overrideSorting = false;
    int sortingOrder = 0;
    float planeDistance = 100.0f;

    std::string TypeName() const override { return "Canvas"; }

    bool IsRootCanvas() const;
    // Draws and sorts on its own: a root canvas or one that overrides the sorting.
    bool IsSortingCanvas() const { return IsRootCanvas() || overrideSorting; }
    Canvas* RootCanvas() const;
    // The canvas whose list this one's elements go into.
    Canvas* SortingCanvas() const;
    float ScaleFactor() const;
    RectTransform* GetRectTransform() const;

    // Screen point to this canvas's rectangle space.
    Vector2 ScreenToCanvasPoint(Vector2 screen) const;

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    // UICanvasSource: the elements of this canvas (not those of nested sorting canvases).
    void BuildUI(UIDrawList& list, Vector2 screenSize) override;

    // Places every root canvas of the runtime over the screen and runs the layout pass
    // (content-size fitters and layout groups), as the frame does before input and drawing.
    static void ForceUpdateCanvases();
    // Enabled canvases of the current runtime, in the order they were enabled.
    static std::vector<Canvas*> AllCanvases();
    // Sorting canvases in drawing order (bottom first).
    static std::vector<Canvas*> SortedCanvases();

private:
    void UpdatePlacement();
};

// How a root canvas is scaled to the screen.
class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080, 1920};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // 0 matches the width, 1 the height, in between blends them logarithmically.
    float matchWidthOrHeight = 0;
    float scaleFactor = 1; // ConstantPixelSize
    float referencePixelsPerUnit = 100;

    std::string TypeName() const override { return "CanvasScaler"; }
    // The scale for a screen of this size in pixels.
    float ScaleFor(Vector2 screen) const;
};

// Fades, and switches input off for, a whole subtree.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    std::string TypeName() const override { return "CanvasGroup"; }
};

// Whether the selectables under `node` may be used: false when an enabled canvas group above it
// (up to one that ignores its parents) is not interactable.
bool GroupsAllowInteraction(const Node& node);

TRAYFALL_ENUM_FIELD(RenderMode, "ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace")
TRAYFALL_ENUM_FIELD(CanvasScaler::ScaleMode, "ConstantPixelSize", "ScaleWithScreenSize")
TRAYFALL_ENUM_FIELD(CanvasScaler::ScreenMatchMode, "MatchWidthOrHeight", "Expand", "Shrink")

} // namespace engine
