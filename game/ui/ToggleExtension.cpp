/*
 * Connects a toggle to the effect a derived class implements in OnToggleChanged. Start finds the
 * toggle, subscribes and applies the current value; OnDestroy unsubscribes. The derived classes
 * skip targets that are not wired. A derived class that overrides Start or OnDestroy must call the
 * base version to keep this link.
 */
#include "game/ui/ToggleExtension.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"

void ToggleExtensionBase::Start() {
    toggle = GetComponent<engine::Toggle>();
    engine::Toggle* t = toggle.Get();
    if (!t)
        return;
    // The listener holds a reference that it tests before use, not a bare `this`, since the toggle
    // may still hold the listener when this component is gone.
    engine::Ref<ToggleExtensionBase> self(this);
    listener_ = t->onValueChanged.AddListener([self](bool isOn) {
        if (self)
            self->OnToggleChanged(isOn);
    });
    // The listener hears later changes only, so the present value is applied by hand.
    OnToggleChanged(t->IsOn());
}

void ToggleExtensionBase::OnDestroy() {
    // Zero means that no listener was added, as when the node has no toggle.
    if (engine::Toggle* t = toggle.Get(); t && listener_)
        t->onValueChanged.RemoveListener(listener_);
    listener_ = 0;
}

void ToggleGameobjectVisible::OnToggleChanged(bool isOn) {
    if (engine::Node* n = gaTarget.Get())
        n->SetActive(isOn);
}

void ToggleGameobjectVisibleAndInvisible::OnToggleChanged(bool isOn) {
    if (engine::Node* n = gaOnTarget.Get())
        n->SetActive(isOn);
    if (engine::Node* n = gaOffTarget.Get())
        n->SetActive(!isOn);
}

void ToggleTextColor::OnToggleChanged(bool isOn) {
    if (engine::Text* t = txtTarget.Get())
        t->color = isOn ? colorOn : colorOff;
}

TRAYFALL_COMPONENT(ToggleExtensionBase) {}
TRAYFALL_COMPONENT(ToggleGameobjectVisible) {
    type.Base<ToggleExtensionBase>().Field("gaTarget", &ToggleGameobjectVisible::gaTarget);
}
TRAYFALL_COMPONENT(ToggleGameobjectVisibleAndInvisible) {
    type.Base<ToggleExtensionBase>()
        .Field("gaOnTarget", &ToggleGameobjectVisibleAndInvisible::gaOnTarget)
        .Field("gaOffTarget", &ToggleGameobjectVisibleAndInvisible::gaOffTarget);
}
TRAYFALL_COMPONENT(ToggleTextColor) {
    type.Base<ToggleExtensionBase>()
        .Field("txtTarget", &ToggleTextColor::txtTarget)
        .Field("colorOn", &ToggleTextColor::colorOn)
        .Field("colorOff", &ToggleTextColor::colorOff);
}
