/*
 * Lays out a subtree of UI rectangles in two walks. The first goes children first and lets fitters
 * resize their nodes to their content; the second goes parents first, applies aspect ratios and
 * has row and column groups place their children. Both draw sizes from LayoutUtility, which asks a
 * layout element, then a group, then (for preferred sizes) graphics, and recurses through nested
 * groups. The results are written back through RectTransform setters, so a later step reads what
 * an earlier one set.
 */
#include "engine/ui/Layout.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIFields.h"

#include <algorithm>

namespace engine {

namespace {

// Process-wide count, kept right by pairing each OnEnable with one OnDisable. LayoutElement isn't
// counted, since on its own it moves nothing.
int activeLayouts = 0;

RectTransform* RectOf(Node& n) {
    return As<RectTransform>(&n.GetTransform());
}

// Gives the first enabled component that matches T, or null. Disabled ones are passed over, so an
// enabled second component still counts.
template <class T> T* Enabled(const Node& n) {
    T* found = nullptr;
    n.ForEachComponent<T>([&found](T* c) {
        if (!found && c->Enabled())
            found = c;
    });
    return found;
}

// A false result also guarantees that RectOf is non-null, which callers rely on when they
// dereference it.
bool Ignored(Node& n) {
    if (!n.ActiveInHierarchy() || !RectOf(n))
        return true;
    auto* le = Enabled<LayoutElement>(n);
    return le && le->ignoreLayout;
}

// 0 for the start of the axis (left, top), 0.5 for the middle, 1 for the end.
float AlignFactor(HorizontalOrVerticalLayoutGroup::Alignment a, int axis) {
    // Reads the anchor as row * 3 + column. Value 5 is column 2, row 1: factor 1 across and 0.5
    // down. The integer division must come before the multiplication.
    int i = static_cast<int>(a);
    return axis == 0 ? (i % 3) * 0.5f : (i / 3) * 0.5f;
}

// Children come first because a fitter may measure a group whose uncontrolled children report
// their current size.
void FitPass(Node& n) {
    if (!n.ActiveInHierarchy())
        return;
    for (size_t i = 0; i < n.ChildCount(); ++i)
        FitPass(*n.Child(i));
    if (auto* f = Enabled<ContentSizeFitter>(n))
        f->Apply();
}

// A node is settled before its children are visited: the aspect fitter sets the size that the
// node's group then divides, and an inner group sees the size its outer group gave it.
void GroupPass(Node& n) {
    if (!n.ActiveInHierarchy())
        return;
    if (auto* a = Enabled<AspectRatioFitter>(n))
        a->Apply();
    n.ForEachComponent<HorizontalOrVerticalLayoutGroup>([](HorizontalOrVerticalLayoutGroup* g) {
        if (g->Enabled())
            g->Apply();
    });
    for (size_t i = 0; i < n.ChildCount(); ++i)
        GroupPass(*n.Child(i));
}

// An uncontrolled child reports its current size even when the minimum is asked for.
float ChildSize(RectTransform& child, int axis, bool control, bool minimum) {
    if (!control)
        return axis == 0 ? child.Size().x : child.Size().y;
    return minimum ? LayoutUtility::GetMinSize(child, axis) : LayoutUtility::GetPreferredSize(child, axis);
}

} // namespace

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
    const Node& n = rect.GetNode();
    if (auto* le = Enabled<LayoutElement>(n)) {
        float v = axis == 0 ? le->preferredWidth : le->preferredHeight;
        // Negative means unset; 0 is a real override.
        if (v >= 0)
            return v;
    }
    if (auto* g = Enabled<HorizontalOrVerticalLayoutGroup>(n))
        return g->PreferredSize(axis, false);
    // Starts below zero so that a graphic preferring 0 still counts as an answer. With several
    // graphics the largest wins.
    float best = -1;
    n.ForEachComponent<Graphic>([&best, axis](Graphic* gr) {
        if (gr->Enabled())
            best = std::max(best, axis == 0 ? gr->PreferredWidth() : gr->PreferredHeight());
    });
    if (best >= 0)
        return best;
    return axis == 0 ? rect.Size().x : rect.Size().y;
}

// Graphics aren't consulted here, so a MinSize fit on a node with neither an override nor a group
// gives 0.
float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
    const Node& n = rect.GetNode();
    if (auto* le = Enabled<LayoutElement>(n)) {
        float v = axis == 0 ? le->minWidth : le->minHeight;
        if (v >= 0)
            return v;
    }
    if (auto* g = Enabled<HorizontalOrVerticalLayoutGroup>(n))
        return g->PreferredSize(axis, true);
    return 0;
}

void ContentSizeFitter::OnEnable() {
    ++activeLayouts;
}
void ContentSizeFitter::OnDisable() {
    --activeLayouts;
}
void HorizontalOrVerticalLayoutGroup::OnEnable() {
    ++activeLayouts;
}
void HorizontalOrVerticalLayoutGroup::OnDisable() {
    --activeLayouts;
}
void AspectRatioFitter::OnEnable() {
    ++activeLayouts;
}
void AspectRatioFitter::OnDisable() {
    --activeLayouts;
}

void AspectRatioFitter::Apply() {
    auto* rt = As<RectTransform>(&GetTransform());
    // The negated test also turns away a NaN ratio, so the division below is by a positive number.
    if (!rt || aspectMode == AspectMode::None || !(aspectRatio > 0))
        return;
    Vector2 parent = rt->ParentRect().Size();
    // With a 300 x 200 parent and ratio 2, the candidate widths are 300 and 400. EnvelopeParent
    // takes 400 x 200, FitInParent 300 x 150.
    float width = aspectMode == AspectMode::EnvelopeParent ? std::max(parent.x, parent.y * aspectRatio)
                                                            : std::min(parent.x, parent.y * aspectRatio);
    Vector2 size{width, width / aspectRatio};
    // Anchors go first: sizeDelta equals the whole size only while they coincide.
    if (rt->AnchorMin() != Vector2{0.5f, 0.5f} || rt->AnchorMax() != Vector2{0.5f, 0.5f})
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    if ((rt->SizeDelta() - size).Magnitude() > 1e-3f)
        rt->SetSizeDelta(size);
}

int LayoutRebuilder::ActiveLayoutCount() {
    return activeLayouts;
}

void ContentSizeFitter::Apply() {
    auto* rt = As<RectTransform>(&GetTransform());
    if (!rt)
        return;
    FitMode modes[2] = {horizontalFit, verticalFit};
    // Width is set before height is measured, so a height that depends on the rectangle sees the
    // new width.
    for (int axis = 0; axis < 2; ++axis) {
        if (modes[axis] == FitMode::Unconstrained)
            continue;
        float size = modes[axis] == FitMode::PreferredSize ? LayoutUtility::GetPreferredSize(*rt, axis)
                                                           : LayoutUtility::GetMinSize(*rt, axis);
        float now = axis == 0 ? rt->Size().x : rt->Size().y;
        // Skipping tiny differences keeps a settled layout from refreshing rectangles down the
        // tree on each pass.
        if (std::fabs(size - now) > 1e-3f)
            rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical,
                                          size);
    }
}

// Sums along the group's own direction and takes the largest child across it. Three 80-wide
// children in a row with spacing 10 and padding 5 on both sides give 240 + 20 + 10 = 270.
float HorizontalOrVerticalLayoutGroup::PreferredSize(int axis, bool minimum) const {
    Node& n = GetNode();
    int main = Vertical() ? 1 : 0;
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    float total = 0;
    int count = 0;
    for (size_t i = 0; i < n.ChildCount(); ++i) {
        Node& c = *n.Child(i);
        if (Ignored(c))
            continue;
        float s = ChildSize(*RectOf(c), axis, control, minimum);
        if (axis == main)
            total += s;
        else
            total = std::max(total, s);
        ++count;
    }
    // Without the count check, an empty group would subtract one spacing; as it is, it measures
    // just its padding.
    if (axis == main && count > 1)
        total += spacing * static_cast<float>(count - 1);
    return total + (axis == 0 ? padding.left + padding.right : padding.top + padding.bottom);
}

void HorizontalOrVerticalLayoutGroup::Apply() {
    auto* rt = As<RectTransform>(&GetTransform());
    if (!rt)
        return;
    Node& n = GetNode();
    // The group's own buffers, kept from frame to frame: the pass runs every frame and allocates
    // nothing once they have grown to the group's children.
    std::vector<RectTransform*>& kids = kids_;
    kids.clear();
    for (size_t i = 0; i < n.ChildCount(); ++i)
        if (!Ignored(*n.Child(i)))
            kids.push_back(RectOf(*n.Child(i)));
    if (reverseArrangement)
        std::reverse(kids.begin(), kids.end());
    // Also keeps size() - 1 below from wrapping round.
    if (kids.empty())
        return;

    int main = Vertical() ? 1 : 0, cross = 1 - main;
    Vector2 size = rt->Size();
    float inner[2] = {size.x - padding.left - padding.right, size.y - padding.top - padding.bottom};
    bool control[2] = {childControlWidth, childControlHeight};
    bool expand[2] = {childForceExpandWidth, childForceExpandHeight};

    std::vector<float>& along = along_;
    std::vector<float>& across = across_;
    along.assign(kids.size(), 0.0f);
    across.assign(kids.size(), 0.0f);
    float total = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
        along[i] = ChildSize(*kids[i], main, control[main], false);
        float c = ChildSize(*kids[i], cross, control[cross], false);
        // Expansion needs control of the same axis. A child larger than the group keeps its size
        // and overflows.
        if (control[cross] && expand[cross])
            c = std::max(c, inner[cross]);
        across[i] = c;
        total += along[i];
    }
    total += spacing * static_cast<float>(kids.size() - 1);
    // Slack is shared equally: inner 290 with three 80s and spacing 10 totals 260, so each child
    // grows by 10. Children that don't fit aren't shrunk.
    if (control[main] && expand[main] && total < inner[main]) {
        float extra = (inner[main] - total) / static_cast<float>(kids.size());
        for (auto& a : along)
            a += extra;
        total = inner[main];
    }
    // Negative when the children overflow: inner 100, total 140, middle alignment starts at -20,
    // spilling equally at both ends.
    float start = (inner[main] - total) * AlignFactor(childAlignment, main);
    float pos = (main == 0 ? padding.left : padding.top) + start;
    for (size_t i = 0; i < kids.size(); ++i) {
        float crossPos =
            (cross == 0 ? padding.left : padding.top) + (inner[cross] - across[i]) * AlignFactor(childAlignment, cross);
        float x = main == 0 ? pos : crossPos, y = main == 0 ? crossPos : pos;
        float w = main == 0 ? along[i] : across[i], h = main == 0 ? across[i] : along[i];
        // These calls replace the child's own anchors and position on both axes, even where its
        // size isn't controlled; y is measured down from the top edge.
        kids[i]->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, x, w);
        kids[i]->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, y, h);
        pos += along[i] + spacing;
    }
}

// Fitting must precede grouping, because groups place children by the sizes the fitters leave.
// Ancestors of the root aren't laid out again.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    FitPass(root.GetNode());
    GroupPass(root.GetNode());
}

TRAYFALL_COMPONENT(LayoutElement) {
    type.Field("ignoreLayout", &LayoutElement::ignoreLayout)
        .Field("minWidth", &LayoutElement::minWidth)
        .Field("minHeight", &LayoutElement::minHeight)
        .Field("preferredWidth", &LayoutElement::preferredWidth)
        .Field("preferredHeight", &LayoutElement::preferredHeight)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight);
}

TRAYFALL_COMPONENT(AspectRatioFitter) {
    type.Field("aspectMode", &AspectRatioFitter::aspectMode).Field("aspectRatio", &AspectRatioFitter::aspectRatio);
}

TRAYFALL_COMPONENT(ContentSizeFitter) {
    type.Field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .Field("verticalFit", &ContentSizeFitter::verticalFit);
}

namespace {
// The fields are declared in the shared base, so &G::padding is a pointer to a base member; the
// value types are therefore spelt out.
template <class G> void GroupFields(ComponentTypeBuilder<G>& type) {
    using A = HorizontalOrVerticalLayoutGroup::Alignment;
    type.template Field<RectOffset>("padding", &G::padding)
        .template Field<float>("spacing", &G::spacing)
        .template Field<A>("childAlignment", &G::childAlignment)
        .template Field<bool>("childControlWidth", &G::childControlWidth)
        .template Field<bool>("childControlHeight", &G::childControlHeight)
        .template Field<bool>("childForceExpandWidth", &G::childForceExpandWidth)
        .template Field<bool>("childForceExpandHeight", &G::childForceExpandHeight)
        .template Field<bool>("reverseArrangement", &G::reverseArrangement);
}
} // namespace

TRAYFALL_COMPONENT(HorizontalLayoutGroup) {
    GroupFields(type);
}
TRAYFALL_COMPONENT(VerticalLayoutGroup) {
    GroupFields(type);
}

} // namespace engine
