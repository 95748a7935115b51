/*
 * Turns anchors, pivot, anchored position and size delta into a local position and a rectangle.
 * Setters store their values and call Apply, which marks the rectangle stale, recomputes the
 * position and, where the rectangle may have changed, repeats this for child rectangles. The
 * rectangle itself is worked out on the next read, pulling the parent's first. A local position
 * set directly runs the other way, and the anchored position is derived from it.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"

namespace engine {

namespace {
Vector2 Mul(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}
} // namespace

Rect RectTransform::ParentRect() const {
    Node* parent = GetNode().Parent();
    if (!parent)
        return {};
    RectTransform* prt = Of(parent->GetTransform());
    return prt ? prt->GetRect() : Rect{};
}

void RectTransform::RefreshRect() const {
    Rect parent = ParentRect();
    // Stretched across a parent 200 wide with a sizeDelta of -20, the node is 180 wide; a pivot of
    // 0.5 then puts its left edge at -90.
    Vector2 size = sizeDelta_ + Mul(anchorMax_ - anchorMin_, parent.Size());
    rect_ = {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
    rectStale_ = false;
}

// The point between the two anchors at the pivot's fraction, in the parent's local units. The
// parent's own corner is added because its origin is its pivot, not its corner.
Vector2 RectTransform::AnchorReference(const Rect& parent) const {
    Vector2 anchor = anchorMin_ + Mul(anchorMax_ - anchorMin_, pivot_);
    return Vector2{parent.x, parent.y} + Mul(parent.Size(), anchor);
}

void RectTransform::Apply(bool children) {
    // Must come before the walk below: each child reads this rectangle through ParentRect and
    // would otherwise be placed against the old one.
    rectStale_ = true;
    Vector2 ref = AnchorReference(ParentRect());
    Vector3 p{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, LocalPosition().z};
    // Calls the base version, as the override would derive anchoredPosition again from the
    // position being set.
    Transform::SetLocalPosition(p);
    ++version_;
    if (!children)
        return;
    Node& node = GetNode();
    // The walk stops at a child that is not a rectangle; nodes under it use an empty parent
    // rectangle and do not depend on this one.
    for (size_t i = 0; i < node.ChildCount(); ++i)
        if (RectTransform* c = Of(node.Child(i)->GetTransform()))
            c->Apply(true);
}

void RectTransform::SetAnchorMin(Vector2 v) {
    anchorMin_ = v;
    Apply(true);
}
void RectTransform::SetAnchorMax(Vector2 v) {
    anchorMax_ = v;
    Apply(true);
}
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
    Apply(true);
}
// anchoredPosition is kept, so the rectangle shifts: with coinciding anchors and width 100, going
// from pivot 0 to 1 moves it 100 to the left.
void RectTransform::SetPivot(Vector2 v) {
    pivot_ = v;
    Apply(true);
}
void RectTransform::SetAnchoredPosition(Vector2 v) {
    anchoredPosition_ = v;
    // Moving a node leaves its rectangle the same in its own units, so the children's placements
    // still hold.
    Apply(false);
}
void RectTransform::SetSizeDelta(Vector2 v) {
    if (v == sizeDelta_)
        return;
    sizeDelta_ = v;
    Apply(true);
}

Vector2 RectTransform::OffsetMin() const {
    return anchoredPosition_ - Mul(sizeDelta_, pivot_);
}
Vector2 RectTransform::OffsetMax() const {
    return anchoredPosition_ + Mul(sizeDelta_, Vector2{1, 1} - pivot_);
}

void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 offset = v - OffsetMin();
    sizeDelta_ -= offset;
    anchoredPosition_ += Mul(offset, Vector2{1, 1} - pivot_);
    Apply(true);
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 offset = v - OffsetMax();
    sizeDelta_ += offset;
    // Weighted by the pivot, where SetOffsetMin uses its complement, so that the lower-left corner
    // stays put.
    anchoredPosition_ += Mul(offset, pivot_);
    Apply(true);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Rect r = GetRect();
    return {Vector3{r.XMin(), r.YMin(), 0}, Vector3{r.XMin(), r.YMax(), 0}, Vector3{r.XMax(), r.YMax(), 0},
            Vector3{r.XMax(), r.YMin(), 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto c = GetLocalCorners();
    const Matrix4x4& m = LocalToWorldMatrix();
    for (auto& p : c)
        p = m.MultiplyPoint(p);
    return c;
}

// Solves the size formula of RefreshRect for sizeDelta: 150 wide across a full stretch of 200
// needs -50. An unchanged result ends early in SetSizeDelta.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    Vector2 parent = ParentRect().Size();
    Vector2 d = sizeDelta_;
    if (i == 0)
        d.x = size - parent.x * (anchorMax_.x - anchorMin_.x);
    else
        d.y = size - parent.y * (anchorMax_.y - anchorMin_.y);
    SetSizeDelta(d);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    bool vertical = edge == Edge::Top || edge == Edge::Bottom;
    bool far = edge == Edge::Top || edge == Edge::Right;
    float anchor = far ? 1.0f : 0.0f;
    if (vertical) {
        anchorMin_.y = anchorMax_.y = anchor;
        sizeDelta_.y = size;
        // y points up, so an inset from the top is negative: inset 10, size 40 and pivot 0.5 give
        // -30. The other axis is left alone.
        anchoredPosition_.y = far ? -inset - size * (1 - pivot_.y) : inset + size * pivot_.y;
    } else {
        anchorMin_.x = anchorMax_.x = anchor;
        sizeDelta_.x = size;
        anchoredPosition_.x = far ? -inset - size * (1 - pivot_.x) : inset + size * pivot_.x;
    }
    Apply(true);
}

void RectTransform::Stretch() {
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    sizeDelta_ = {0, 0};
    anchoredPosition_ = Mul(Vector2{0, 0}, pivot_);
    Apply(true);
}

Vector2 RectTransform::WorldToLocalPoint(Vector3 world) const {
    Vector3 local = InverseTransformPoint(world);
    return {local.x, local.y};
}

bool RectTransform::ContainsWorldPoint(Vector3 world) const {
    Vector2 p = WorldToLocalPoint(world);
    Rect r = GetRect();
    // All four edges count as inside, so a point on the border shared by two neighbours lies in
    // both.
    return p.x >= r.XMin() && p.x <= r.XMax() && p.y >= r.YMin() && p.y <= r.YMax();
}

// The reverse of Apply. Neither size nor pivot changes, so the rectangle stays valid and children
// need no update.
void RectTransform::SetLocalPosition(Vector3 p) {
    Vector2 ref = AnchorReference(ParentRect());
    anchoredPosition_ = Vector2{p.x, p.y} - ref;
    Transform::SetLocalPosition(p);
    ++version_;
}

void RectTransform::ResetLocalPlacement() {
    Transform::ResetLocalPlacement();
    anchoredPosition_ = {};
    // Puts the pivot on the anchor reference point, which need not be the parent's origin.
    // Anchors, pivot and size are kept.
    Apply(false);
}

void RectTransform::OnParentChanged() {
    // The local position was kept (or recomputed for the world placement): re-derive the anchored
    // position against the new parent, then let the children follow this node's new rectangle.
    Vector3 p = LocalPosition();
    anchoredPosition_ = Vector2{p.x, p.y} - AnchorReference(ParentRect());
    Apply(true);
}

// Bound to setters rather than fields so that a value written by name re-runs the placement. The
// setters for anchors, pivot and size leave anchoredPosition alone, so the order of writing these
// does not affect the result.
TRAYFALL_COMPONENT(RectTransform) {
    type.Property<Vector2>("anchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin)
        .Property<Vector2>("anchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax)
        .Property<Vector2>("pivot", &RectTransform::Pivot, &RectTransform::SetPivot)
        .Property<Vector2>("sizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta)
        .Property<Vector2>("anchoredPosition", &RectTransform::AnchoredPosition, &RectTransform::SetAnchoredPosition)
        .Property<Vector3>("euler", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
        .Property<Vector3>("scale", &Transform::LocalScale, &Transform::SetLocalScale);
}

} // namespace engine
