// The placement of a UI node: a rectangle positioned against its parent's rectangle by anchors.
//   anchorMin/anchorMax  normalised points of the parent's rectangle (equal: a fixed-size node;
//                        apart: the node stretches with its parent)
//   pivot                normalised point of the node's own rectangle that anchoredPosition places
//   anchoredPosition     the pivot's offset from the anchor reference point
//   sizeDelta            the size beyond the anchors' span (the whole size when they coincide)
//   offsetMin/offsetMax  the lower-left / upper-right corner's offset from its anchor
// The rectangle is in the node's local units with the pivot at the origin. A node whose parent is
// not a rectangle places itself against an empty rectangle at the parent's origin. The rectangle is
// kept between changes: every change of this node's placement, or of an ancestor's rectangle,
// passes through Apply, which refreshes it down the tree.
#pragma once

#include "engine/core/Transform.h"
#include "engine/render/Rect.h"

#include <array>
#include <typeinfo>

namespace engine {

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left, Right, Top, Bottom };

    std::string TypeName() const override { return "RectTransform"; }

    // The transform as a rectangle, or nullptr: cheaper than a dynamic_cast where the UI asks for
    // every element every frame.
    static RectTransform* Of(Transform& transform) {
        if (&typeid(transform) == &typeid(RectTransform))
            return static_cast<RectTransform*>(&transform);
        return dynamic_cast<RectTransform*>(&transform);
    }

    Vector2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 v);
    Vector2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    Vector2 Pivot() const { return pivot_; }
    void SetPivot(Vector2 v);
    Vector2 AnchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 v);
    Vector2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 v);
    Vector2 OffsetMin() const;
    void SetOffsetMin(Vector2 v);
    Vector2 OffsetMax() const;
    void SetOffsetMax(Vector2 v);

    // The node's rectangle in its local units (pivot at the origin).
    Rect GetRect() const {
        if (rectStale_)
            RefreshRect();
        return rect_;
    }
    Vector2 Size() const { return GetRect().Size(); }
    // Corners in the order bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;
    // Keeps the anchors and sets sizeDelta so that the node gets this size along the axis.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors the node to one parent edge, `inset` from it, with the given size.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // Anchors (0,0)-(1,1) with zero offsets: the node covers its parent.
    void Stretch();

    // The parent's rectangle (empty when the parent is not a rectangle).
    Rect ParentRect() const;
    // Whether a world point lies in the rectangle (projected onto its plane).
    bool ContainsWorldPoint(Vector3 world) const;
    Vector2 WorldToLocalPoint(Vector3 world) const;

    // Position setters keep anchoredPosition in step (z stays as given).
    void SetLocalPosition(Vector3 p) override;
    void ResetLocalPlacement() override;

    // Bumped whenever the rectangle of this node may have changed (layout and drawing caches).
    uint64_t Version() const { return version_; }

protected:
    void OnParentChanged() override;

private:
    Vector2 AnchorReference(const Rect& parent) const;
    void RefreshRect() const;
    // Recomputes the local position from anchoredPosition; with `children`, also the placements of
    // child rectangles (their parent rectangle changed).
    void Apply(bool children);

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{};
    Vector2 sizeDelta_{100, 100};
    uint64_t version_ = 1;
    mutable Rect rect_;
    mutable bool rectStale_ = true;
};

} // namespace engine
