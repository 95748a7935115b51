/*
 * Keeps a canvas matched to the screen and turns its node tree into a UIDrawList. Enabled canvases
 * register in one shared list, which the static queries filter by runtime. Each frame step places
 * the root canvas so that one world unit is one screen pixel, then rebuilds layout if there are
 * active layouts. BuildUI places it again and walks the nodes depth first, carrying group alpha
 * down and bracketing masked children with clips. Placement must come before layout and drawing,
 * because both read the size and matrices it sets.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/KindCache.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Holds raw pointers in the order the canvases were enabled, across all runtimes, so readers
// compare GetRuntime() before using an entry.
std::vector<Canvas*>& EnabledCanvases() {
    static std::vector<Canvas*> list;
    return list;
}

int Depth(const Node* n) {
    int d = 0;
    for (; n->Parent(); n = n->Parent())
        ++d;
    return d;
}

// Whether a depth-first walk of the scene meets `a` before `b` (an ancestor before its descendants).
bool SceneOrderBefore(const Node* a, const Node* b) {
    // Lifts the deeper node to the level of the other. If they then coincide, one is an ancestor
    // of the other and the originally higher one comes first; a node compared with itself gives
    // false, as a sort needs.
    int da = Depth(a), db = Depth(b);
    bool aIsHigher = da < db;
    for (; da > db; --da)
        a = a->Parent();
    for (; db > da; --db)
        b = b->Parent();
    if (a == b)
        return aIsHigher;
    // Climbs in step until both are siblings, since only siblings' indices can be compared. Two
    // top-level nodes stop here at once, both having a null parent.
    while (a->Parent() != b->Parent()) {
        a = a->Parent();
        b = b->Parent();
    }
    return a->SiblingIndex() < b->SiblingIndex();
}

// The tolerance is relative to `b` but never below 0.0001: against 1920 a difference of up to
// 0.192 counts as equal, against 0.5 only 0.0001.
bool Near(float a, float b) {
    return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b));
}
bool Near(Vector3 a, Vector3 b) {
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

// What the walk asks of every component, answered once per class.
using UIKinds = KindCache<Component, Canvas, CanvasGroup, Mask, RectMask2D, Graphic>;
UIKinds& Kinds() {
    static UIKinds kinds;
    return kinds;
}

// The node's canvas (as GetComponent<Canvas> finds it).
Canvas* CanvasOn(const Node& n) {
    UIKinds& kinds = Kinds();
    for (auto& c : n.Components())
        if (Canvas* canvas = kinds.As<Canvas>(*c); canvas && !c->IsDestroying())
            return canvas;
    return nullptr;
}

// Emits one node and then its children, so parents lie under children. `alpha` is passed by value,
// so a group affects its own subtree and not its siblings.
void DrawNode(Node& n, UIDrawList& list, float alpha, bool isRoot) {
    if (!n.ActiveInHierarchy())
        return;
    UIKinds& kinds = Kinds();
    Mask* mask = nullptr;
    bool rectMask = false;
    // A full pass over the components comes before any drawing, so a group, mask or nested canvas
    // takes effect wherever it stands in the component list.
    for (auto& c : n.Components()) {
        Component* comp = c.get();
        if (!comp->Enabled() || comp->IsDestroying())
            continue;
        uint32_t kind = kinds.Of(*comp);
        if (!isRoot && (kind & UIKinds::Bit<Canvas>)&&static_cast<Canvas*>(comp)->overrideSorting)
            return; // a list of its own
        if (kind & UIKinds::Bit<CanvasGroup>) {
            auto* g = static_cast<CanvasGroup*>(comp);
            // Under a parent alpha of 0.5, a group of 0.5 gives 0.25; with `ignoreParentGroups` it
            // gives 0.5.
            alpha = g->ignoreParentGroups ? g->alpha : alpha * g->alpha;
        } else if (kind & UIKinds::Bit<Mask>) {
            mask = static_cast<Mask*>(comp);
        } else if (kind & UIKinds::Bit<RectMask2D>) {
            rectMask = true;
        }
    }
    if (alpha <= 0.001f)
        return; // nothing under a fully faded group shows
    const Matrix4x4& toScreen = n.GetTransform().LocalToWorldMatrix();
    for (auto& c : n.Components()) {
        Graphic* g = kinds.As<Graphic>(*c);
        if (!g || !g->Enabled() || g->IsDestroying())
            continue;
        // The mask's own picture is hidden here, but its clip still applies to the children below.
        if (mask && !mask->showMaskGraphic)
            continue;
        list.owner = g;
        g->Draw(list, toScreen, alpha);
        list.owner = nullptr;
    }
    // The clip is pushed after the node's own graphics, so it cuts the children only. Push and pop
    // hang on the same `rect`, which keeps the clip stack balanced.
    RectTransform* rect = mask || rectMask ? RectTransform::Of(n.GetTransform()) : nullptr;
    if (rect)
        list.PushClip(ScreenClipRect(*rect));
    for (size_t i = 0; i < n.ChildCount(); ++i)
        DrawNode(*n.Child(i), list, alpha, false);
    if (rect)
        list.PopClip();
}

} // namespace

// ---- Canvas --------------------------------------------------------------------------------

bool Canvas::IsRootCanvas() const {
    // Disabled canvases above do not count, so a canvas becomes root when those over it are
    // switched off.
    for (Node* p = GetNode().Parent(); p; p = p->Parent())
        if (auto* c = CanvasOn(*p); c && c->Enabled())
            return false;
    return true;
}

Canvas* Canvas::RootCanvas() const {
    const Canvas* root = this;
    // Runs to the top without stopping, so the outermost enabled canvas wins; SortingCanvas stops
    // at the nearest match instead.
    for (Node* p = GetNode().Parent(); p; p = p->Parent())
        if (auto* c = CanvasOn(*p); c && c->Enabled())
            root = c;
    return const_cast<Canvas*>(root);
}

Canvas* Canvas::SortingCanvas() const {
    if (IsSortingCanvas())
        return const_cast<Canvas*>(this);
    for (Node* p = GetNode().Parent(); p; p = p->Parent())
        if (auto* c = CanvasOn(*p); c && c->Enabled() && c->IsSortingCanvas())
            return c;
    return const_cast<Canvas*>(this);
}

float Canvas::ScaleFactor() const {
    Canvas* root = RootCanvas();
    // The scaler is looked up on the root canvas's node, so nested canvases share the root's
    // scale.
    if (auto* s = root->GetNode().GetComponent<CanvasScaler>(); s && s->Enabled())
        return s->ScaleFor({static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())});
    return 1.0f;
}

RectTransform* Canvas::GetRectTransform() const {
    return RectTransform::Of(GetNode().GetTransform());
}

Vector2 Canvas::ScreenToCanvasPoint(Vector2 screen) const {
    RectTransform* rt = GetRectTransform();
    if (!rt)
        return screen;
    return rt->WorldToLocalPoint({screen.x, screen.y, 0});
}

void Canvas::OnEnable() {
    auto& list = EnabledCanvases();
    // The search keeps a canvas from being listed, and so drawn, twice.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    UpdatePlacement();
}

void Canvas::OnDisable() {
    auto& list = EnabledCanvases();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Canvas::LateUpdate() {
    if (!IsRootCanvas())
        return;
    UpdatePlacement();
    if (LayoutRebuilder::ActiveLayoutCount() > 0)
        if (RectTransform* rt = GetRectTransform())
            LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
}

void Canvas::UpdatePlacement() {
    if (!IsRootCanvas() || renderMode == RenderMode::WorldSpace)
        return;
    RectTransform* rt = GetRectTransform();
    if (!rt)
        return;
    Vector2 screen{static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    float scale = ScaleFactor();
    // Written as a negation so that NaN is replaced as well as zero and negative scales; the
    // division below relies on it.
    if (!(scale > 0))
        scale = 1;
    // Only what differs is written: a write marks the whole UI tree's placements dirty.
    if (!(rt->Pivot() == Vector2{0.5f, 0.5f}))
        rt->SetPivot({0.5f, 0.5f});
    // Size times scale gives the screen back: 1920x1080 at scale 1.5 becomes 1280x720 local units.
    Vector2 size = screen / scale;
    if (!Near(rt->SizeDelta().x, size.x) || !Near(rt->SizeDelta().y, size.y))
        rt->SetSizeDelta(size);
    Transform* parent = rt->Parent();
    Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
    // Dividing by the parent's scale cancels it, leaving the canvas at `scale` in the world. A
    // parent scale near zero is skipped to avoid dividing by it.
    auto div = [](float a, float b) { return std::fabs(b) > Mathf::Epsilon ? a / b : a; };
    Vector3 local{div(scale, parentScale.x), div(scale, parentScale.y), div(scale, parentScale.z)};
    if (!Near(rt->LocalScale(), local))
        rt->SetLocalScale(local);
    if (!(rt->Rotation() == Quaternion::Identity()))
        rt->SetRotation(Quaternion::Identity());
    // With the pivot in the middle, this position makes the rectangle span from (0, 0) to the
    // screen's size.
    Vector3 center{screen.x * 0.5f, screen.y * 0.5f, 0};
    if (!Near(rt->Position(), center))
        rt->SetPosition(center);
}

void Canvas::BuildUI(UIDrawList& list, Vector2) {
    if (!IsSortingCanvas())
        return; // drawn with the canvas above it
    UpdatePlacement();
    list.sortOrder = sortingOrder;
    DrawNode(GetNode(), list, 1.0f, true);
}

std::vector<Canvas*> Canvas::AllCanvases() {
    std::vector<Canvas*> out;
    if (!Runtime::HasCurrent())
        return out;
    Runtime* rt = &Runtime::Current();
    for (Canvas* c : EnabledCanvases())
        if (&c->GetNode().GetRuntime() == rt && c->IsActiveAndEnabled())
            out.push_back(c);
    return out;
}

std::vector<Canvas*> Canvas::SortedCanvases() {
    std::vector<Canvas*> out;
    if (!Runtime::HasCurrent())
        return out;
    Runtime* rt = &Runtime::Current();
    out.reserve(EnabledCanvases().size());
    for (Canvas* c : EnabledCanvases())
        if (&c->GetNode().GetRuntime() == rt && c->IsActiveAndEnabled() && c->IsSortingCanvas())
            out.push_back(c);
    // By sorting order, then scene order.
    StableSortSmall(out.data(), out.data() + out.size(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder)
            return a->sortingOrder < b->sortingOrder;
        return SceneOrderBefore(&a->GetNode(), &b->GetNode());
    });
    return out;
}

void Canvas::ForceUpdateCanvases() {
    for (Canvas* c : AllCanvases())
        if (c->IsRootCanvas()) {
            // Unlike LateUpdate, this rebuilds layout without checking the active layout count.
            c->UpdatePlacement();
            if (RectTransform* rt = c->GetRectTransform())
                LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
        }
}

// ---- CanvasScaler --------------------------------------------------------------------------

float CanvasScaler::ScaleFor(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize)
        return scaleFactor > 0 ? scaleFactor : 1.0f;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
        return 1.0f;
    // For a 1080x1920 reference on a 1080x2400 screen, sx is 1 and sy 1.25. Expand picks 1, for a
    // 1080x2400 canvas; Shrink picks 1.25, for 864x1920.
    float sx = screen.x / referenceResolution.x, sy = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
        return std::min(sx, sy);
    case ScreenMatchMode::Shrink:
        return std::max(sx, sy);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
        float m = Mathf::Clamp01(matchWidthOrHeight);
        // Blending logarithms makes the mix multiplicative: factors 0.5 and 2 at m = 0.5 give 1,
        // where a plain average would give 1.25.
        return std::pow(2.0f, Mathf::LerpUnclamped(std::log2(sx), std::log2(sy), m));
    }
    }
}

bool GroupsAllowInteraction(const Node& node) {
    UIKinds& kinds = Kinds();
    for (const Node* n = &node; n; n = n->Parent())
        for (auto& c : n->Components()) {
            auto* g = kinds.As<CanvasGroup>(*c);
            if (!g || c->IsDestroying() || !g->Enabled())
                continue;
            // Tested before `ignoreParentGroups`, so a group that ignores its parents can still
            // block its own subtree. Without any enabled group, interaction is allowed.
            if (!g->interactable)
                return false;
            if (g->ignoreParentGroups)
                return true;
        }
    return true;
}

TRAYFALL_COMPONENT(Canvas) {
    // Each string is separate from the C++ member beside it, so renaming the member does not
    // change the registered name.
    type.Field("renderMode", &Canvas::renderMode)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("planeDistance", &Canvas::planeDistance);
}

TRAYFALL_COMPONENT(CanvasScaler) {
    type.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit);
}

TRAYFALL_COMPONENT(CanvasGroup) {
    type.Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

} // namespace engine
