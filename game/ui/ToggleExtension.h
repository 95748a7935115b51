// Switches that show, hide or recolour nodes after an on/off toggle on their own node. When the
// component starts it follows the toggle's changes and applies the current value once, so the
// targets match the switch from the first frame.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

class ToggleExtensionBase : public engine::Component {
public:
    engine::Ref<engine::Toggle> toggle; // the toggle on this node, taken at start

    void Start() override;
    void OnDestroy() override;
    virtual void OnToggleChanged(bool isOn) = 0;

private:
    int listener_ = 0;
};

// `gaTarget` is shown while the toggle is on.
class ToggleGameobjectVisible : public ToggleExtensionBase {
public:
    engine::Ref<engine::Node> gaTarget;
    std::string TypeName() const override { return "ToggleGameobjectVisible"; }
    void OnToggleChanged(bool isOn) override;
};

// `gaOnTarget` while on, `gaOffTarget` while off.
class ToggleGameobjectVisibleAndInvisible : public ToggleExtensionBase {
public:
    engine::Ref<engine::Node> gaOnTarget;
    engine::Ref<engine::Node> gaOffTarget;
    std::string TypeName() const override { return "ToggleGameobjectVisibleAndInvisible"; }
    void OnToggleChanged(bool isOn) override;
};

// `txtTarget` in `colorOn` or `colorOff`.
class ToggleTextColor : public ToggleExtensionBase {
public:
    engine::Ref<engine::Text> txtTarget;
    engine::Color colorOn = engine::Color::White();
    engine::Color colorOff = engine::Color::White();
    std::string TypeName() const override { return "ToggleTextColor"; }
    void OnToggleChanged(bool isOn) override;
};
