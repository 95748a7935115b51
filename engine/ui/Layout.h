// Layout: content-size fitters and row/column layout groups, applied children first so that a
// parent sizes itself around children that have already sized themselves. The frame runs the pass
// before input and drawing; ForceRebuildLayoutImmediate runs it at once for one subtree (a window
// that has just changed its texts and reads its sizes in the same frame).
#pragma once

#include "engine/ui/Text.h" // the anchors and their field form

#include "engine/anim/EnumField.h"
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

#include <vector>

namespace engine {

// Preferred and minimum sizes that override the node's own (from its graphic or layout group).
class LayoutElement : public Component {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    std::string TypeName() const override { return "LayoutElement"; }
};

class ContentSizeFitter : public Component {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    std::string TypeName() const override { return "ContentSizeFitter"; }
    void Apply();
    void OnEnable() override;
    void OnDisable() override;
};

// Sizes its node from its parent's rectangle to keep an aspect ratio (width / height), as a picture
// must: EnvelopeParent covers the parent, which crops it; FitInParent lies wholly inside it. The node
// is centred on its anchors, which move to the parent's middle.
class AspectRatioFitter : public Component {
public:
    enum class AspectMode { None, FitInParent, EnvelopeParent };
    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;
    std::string TypeName() const override { return "AspectRatioFitter"; }
    void Apply();
    void OnEnable() override;
    void OnDisable() override;
};

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Lays the active children out in a row (horizontal) or a column.
class HorizontalOrVerticalLayoutGroup : public Component {
public:
    // Where the children sit when they do not fill the group: the text anchors' nine places.
    using Alignment = TextAnchor;
    RectOffset padding;
    float spacing = 0;
    Alignment childAlignment = Alignment::UpperLeft;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;
    bool reverseArrangement = false;

    virtual bool Vertical() const = 0;
    void Apply();
    void OnEnable() override;
    void OnDisable() override;
    // Sum of the children's sizes along the axis (preferred or minimum) plus padding and spacing.
    float PreferredSize(int axis, bool minimum) const;

private:
    std::vector<RectTransform*> kids_;
    std::vector<float> along_, across_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    bool Vertical() const override { return false; }
    std::string TypeName() const override { return "HorizontalLayoutGroup"; }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    bool Vertical() const override { return true; }
    std::string TypeName() const override { return "VerticalLayoutGroup"; }
};

namespace LayoutUtility {
// Sizes of a node for layout: from its LayoutElement, else its layout group, else its graphics;
// axis 0 is the width. A node with no opinion gives its current size for preferred and 0 for min.
float GetPreferredSize(const RectTransform& rect, int axis);
float GetMinSize(const RectTransform& rect, int axis);
} // namespace LayoutUtility

namespace LayoutRebuilder {
// Runs the layout pass over `root`'s subtree now.
void ForceRebuildLayoutImmediate(RectTransform& root);
// Fitters and layout groups enabled in this process (the frame's pass is skipped while there are none).
int ActiveLayoutCount();
} // namespace LayoutRebuilder

TRAYFALL_ENUM_FIELD(ContentSizeFitter::FitMode, "Unconstrained", "MinSize", "PreferredSize")
TRAYFALL_ENUM_FIELD(AspectRatioFitter::AspectMode, "None", "FitInParent", "EnvelopeParent")

} // namespace engine
