#include "engine/ui/Canvas.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/Screen.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

std::vector<Canvas*>& EnabledCanvases() {
    static std::vector<Canvas*> list;
    return list;
}

// Path of sibling indices from the scene root: orders nodes as a depth-first walk meets them.
std::vector<int> ScenePath(const Node& node) {
    std::vector<int> path;
    for (const Node* n = &node; n; n = n->Parent())
        path.push_back(n->SiblingIndex());
    std::reverse(path.begin(), path.end());
    return path;
}

bool Near(float a, float b) {
    return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b));
}
bool Near(Vector3 a, Vector3 b) {
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

void DrawNode(Node& n, UIDrawList& list, float alpha, bool isRoot) {
    if (!n.ActiveInHierarchy())
        return;
    Mask* mask = nullptr;
    bool rectMask = false;
    for (auto& c : n.Components()) {
        Component* comp = c.get();
        if (!comp->Enabled() || comp->IsDestroying())
            continue;
        if (!isRoot)
            if (auto* cv = dynamic_cast<Canvas*>(comp); cv && cv->overrideSorting)
                return; // a list of its own
        if (auto* g = dynamic_cast<CanvasGroup*>(comp))
            alpha = g->ignoreParentGroups ? g->alpha : alpha * g->alpha;
        else if (auto* m = dynamic_cast<Mask*>(comp))
            mask = m;
        else if (dynamic_cast<RectMask2D*>(comp))
            rectMask = true;
    }
    if (alpha <= 0.001f)
        return; // nothing under a fully faded group shows
    const Matrix4x4& toScreen = n.GetTransform().LocalToWorldMatrix();
    for (auto& c : n.Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->Enabled() || g->IsDestroying())
            continue;
        if (mask && !mask->showMaskGraphic)
            continue;
        g->Draw(list, toScreen, alpha);
    }
    auto* rect = dynamic_cast<RectTransform*>(&n.GetTransform());
    bool clip = (mask || rectMask) && rect;
    if (clip)
        list.PushClip(ScreenClipRect(*rect));
    for (size_t i = 0; i < n.ChildCount(); ++i)
        DrawNode(*n.Child(i), list, alpha, false);
    if (clip)
        list.PopClip();
}

} // namespace

// ---- Canvas --------------------------------------------------------------------------------

bool Canvas::IsRootCanvas() const {
    for (Node* p = GetNode().Parent(); p; p = p->Parent())
        if (auto* c = p->GetComponent<Canvas>(); c && c->Enabled())
            return false;
    return true;
}

Canvas* Canvas::RootCanvas() const {
    const Canvas* root = this;
    for (Node* p = GetNode().Parent(); p; p = p->Parent())
        if (auto* c = p->GetComponent<Canvas>(); c && c->Enabled())
            root = c;
    return const_cast<Canvas*>(root);
}

Canvas* Canvas::SortingCanvas() const {
    if (IsSortingCanvas())
        return const_cast<Canvas*>(this);
    for (Node* p = GetNode().Parent(); p; p = p->Parent())
        if (auto* c = p->GetComponent<Canvas>(); c && c->Enabled() && c->IsSortingCanvas())
            return c;
    return const_cast<Canvas*>(this);
}

float Canvas::ScaleFactor() const {
    Canvas* root = RootCanvas();
    if (auto* s = root->GetNode().GetComponent<CanvasScaler>(); s && s->Enabled())
        return s->ScaleFor({static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())});
    return 1.0f;
}

RectTransform* Canvas::GetRectTransform() const {
    return dynamic_cast<RectTransform*>(&GetNode().GetTransform());
}

Vector2 Canvas::ScreenToCanvasPoint(Vector2 screen) const {
    RectTransform* rt = GetRectTransform();
    if (!rt)
        return screen;
    return rt->WorldToLocalPoint({screen.x, screen.y, 0});
}

void Canvas::OnEnable() {
    auto& list = EnabledCanvases();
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
    if (!(scale > 0))
        scale = 1;
    // Only what differs is written: a write marks the whole UI tree's placements dirty.
    if (!(rt->Pivot() == Vector2{0.5f, 0.5f}))
        rt->SetPivot({0.5f, 0.5f});
    Vector2 size = screen / scale;
    if (!Near(rt->SizeDelta().x, size.x) || !Near(rt->SizeDelta().y, size.y))
        rt->SetSizeDelta(size);
    Transform* parent = rt->Parent();
    Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
    auto div = [](float a, float b) { return std::fabs(b) > Mathf::Epsilon ? a / b : a; };
    Vector3 local{div(scale, parentScale.x), div(scale, parentScale.y), div(scale, parentScale.z)};
    if (!Near(rt->LocalScale(), local))
        rt->SetLocalScale(local);
    if (!(rt->Rotation() == Quaternion::Identity()))
        rt->SetRotation(Quaternion::Identity());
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
    std::vector<std::pair<std::vector<int>, Canvas*>> keyed;
    for (Canvas* c : AllCanvases())
        if (c->IsSortingCanvas())
            keyed.emplace_back(ScenePath(c->GetNode()), c);
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) {
        if (a.second->sortingOrder != b.second->sortingOrder)
            return a.second->sortingOrder < b.second->sortingOrder;
        return a.first < b.first;
    });
    std::vector<Canvas*> out;
    for (auto& k : keyed)
        out.push_back(k.second);
    return out;
}

void Canvas::ForceUpdateCanvases() {
    for (Canvas* c : AllCanvases())
        if (c->IsRootCanvas()) {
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
    float sx = screen.x / referenceResolution.x, sy = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
        return std::min(sx, sy);
    case ScreenMatchMode::Shrink:
        return std::max(sx, sy);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
        float m = Mathf::Clamp01(matchWidthOrHeight);
        return std::pow(2.0f, Mathf::LerpUnclamped(std::log2(sx), std::log2(sy), m));
    }
    }
}

bool GroupsAllowInteraction(const Node& node) {
    for (const Node* n = &node; n; n = n->Parent())
        for (auto* g : n->GetComponents<CanvasGroup>()) {
            if (!g->Enabled())
                continue;
            if (!g->interactable)
                return false;
            if (g->ignoreParentGroups)
                return true;
        }
    return true;
}

TRAYFALL_COMPONENT(Canvas) {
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
