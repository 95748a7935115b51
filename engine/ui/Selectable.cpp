/*
 * Turns pointer events and the interactable switch into a selection state, shows that state on a
 * target graphic, and builds buttons, toggles and sliders on top of it. Event handlers change the
 * pointer flags and call ApplyState, which sets a tint, swaps a sprite or prepares a fade that
 * Update then advances. Toggle and Slider send their setters through one private Set, which stores
 * the value, refreshes the visuals and only then tells listeners. The registrations at the end
 * bind prefab field names to members and setters, including those of InputField and InputCaret.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UIFields.h"

#include <cmath>

namespace engine {

// ---- Selectable ----------------------------------------------------------------------------

void Selectable::SetInteractable(bool value) {
    if (interactable_ == value)
        return;
    interactable_ = value;
    // A press in progress is dropped, so switching the control back on does not bring it back as
    // Pressed. pointerInside_ is kept, so it can return straight to Highlighted.
    if (!interactable_)
        pointerDown_ = false;
    ApplyState(false);
}

bool Selectable::IsInteractable() const {
    return interactable_ && IsActiveAndEnabled() && GroupsAllowInteraction(GetNode());
}

// The tests run in order of priority: Disabled beats Pressed, and Pressed beats Highlighted. Since
// OnPointerExit leaves pointerDown_ alone, a held control stays Pressed when the pointer slides
// off it.
Selectable::SelectionState Selectable::CurrentSelectionState() const {
    if (!IsInteractable())
        return SelectionState::Disabled;
    if (pointerDown_)
        return SelectionState::Pressed;
    if (pointerInside_)
        return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Awake() {
    if (!targetGraphic)
        targetGraphic = GetNode().GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    // No state has the value -1, so the look counts as not yet shown, whatever was recorded
    // before.
    lastState_ = -1;
    ApplyState(true);
}

void Selectable::OnDisable() {
    // Both flags are cleared so that a control disabled under the pointer does not come back
    // Highlighted or Pressed.
    pointerInside_ = false;
    pointerDown_ = false;
    ApplyState(true);
}

void Selectable::ApplyState(bool instant) {
    SelectionState state = CurrentSelectionState();
    Graphic* g = targetGraphic.Get();
    // This return comes before lastState_ is recorded. Without a graphic the state stays unshown,
    // so Update keeps calling here and the look appears once a graphic is assigned.
    if (!g)
        return;
    // An instant call goes on even when the state is the same, which is how OnEnable forces the
    // look.
    if (static_cast<int>(state) == lastState_ && !instant)
        return;
    lastState_ = static_cast<int>(state);
    switch (transition) {
    case Transition::ColorTint: {
        Color c = colors.normalColor;
        if (state == SelectionState::Highlighted)
            c = colors.highlightedColor;
        else if (state == SelectionState::Pressed)
            c = colors.pressedColor;
        else if (state == SelectionState::Disabled)
            c = colors.disabledColor;
        c = c * colors.colorMultiplier;
        if (instant || colors.fadeDuration <= 0) {
            g->SetTint(c);
            // A zero length also cancels a running fade, which would otherwise overwrite this tint
            // in the next Update.
            fadeLength_ = 0;
        } else {
            // The fade starts from the tint on show now, not from the old state's colour, so a
            // fade interrupted halfway turns without a jump.
            fadeFrom_ = g->Tint();
            fadeTo_ = c;
            fadeTime_ = 0;
            fadeLength_ = colors.fadeDuration;
        }
        break;
    }
    case Transition::SpriteSwap: {
        auto* image = dynamic_cast<Image*>(g);
        if (!image)
            break;
        std::shared_ptr<Sprite> s;
        if (state == SelectionState::Highlighted)
            s = spriteState.highlightedSprite;
        else if (state == SelectionState::Pressed)
            s = spriteState.pressedSprite;
        else if (state == SelectionState::Disabled)
            s = spriteState.disabledSprite;
        // In the Normal state s is still null, which clears the override left by an earlier state.
        image->overrideSprite = s;
        break;
    }
    case Transition::None:
        break;
    }
}

void Selectable::Update() {
    // A canvas group or the interactable switch may change the state without an event.
    if (static_cast<int>(CurrentSelectionState()) != lastState_)
        ApplyState(false);
    if (fadeLength_ <= 0)
        return;
    Graphic* g = targetGraphic.Get();
    if (!g)
        return;
    // Uses unscaled time. With a fadeDuration of 0.1, 0.05 seconds gives t = 0.5, the midpoint
    // between the two tints.
    fadeTime_ += Time::UnscaledDeltaTime();
    float t = Mathf::Clamp01(fadeTime_ / fadeLength_);
    g->SetTint(Color::Lerp(fadeFrom_, fadeTo_, t));
    if (t >= 1)
        fadeLength_ = 0;
}

void Selectable::OnPointerEnter(PointerEventData&) {
    // Recorded even while the control cannot be used, so it highlights at once if it becomes
    // usable under the pointer.
    pointerInside_ = true;
    ApplyState(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    ApplyState(false);
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable())
        return;
    pointerDown_ = true;
    ApplyState(false);
}

void Selectable::OnPointerUp(PointerEventData&) {
    // Cleared without asking IsInteractable, since the control may have been switched off during
    // the press.
    pointerDown_ = false;
    ApplyState(false);
}

// ---- Button --------------------------------------------------------------------------------

void Button::OnPointerClick(PointerEventData&) {
    Press();
}

void Button::Press() {
    if (!IsInteractable())
        return;
    onClick.Invoke();
}

// ---- Toggle --------------------------------------------------------------------------------

void Toggle::SetIsOn(bool value) {
    Set(value, true);
}
void Toggle::SetIsOnWithoutNotify(bool value) {
    Set(value, false);
}

// Setting the current value again does nothing, so a listener that writes the same value back does
// not loop. The graphic is updated before listeners run.
void Toggle::Set(bool value, bool notify) {
    if (isOn_ == value)
        return;
    isOn_ = value;
    RefreshGraphic();
    if (notify)
        onValueChanged.Invoke(isOn_);
}

void Toggle::RefreshGraphic() {
    if (Graphic* g = graphic.Get())
        g->SetEnabled(isOn_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // Set skips RefreshGraphic when the value does not change, for example when a prefab gives
    // isOn as true, the default. The graphic is therefore brought into line here.
    RefreshGraphic();
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable())
        return;
    SetIsOn(!isOn_);
}

// ---- Slider --------------------------------------------------------------------------------

float Slider::ClampValue(float v) const {
    // Sorting the bounds lets minValue_ be larger than maxValue_, which gives a reversed range.
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    v = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers)
        v = std::round(v);
    return v;
}

void Slider::SetMinValue(float v) {
    minValue_ = v;
    // Clamps the stored value to the new range and notifies if that changes it: with value 2,
    // raising the minimum from 0 to 3 makes the value 3.
    Set(value_, true);
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    maxValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::Set(float v, bool notify) {
    float c = ClampValue(v);
    bool changed = c != value_;
    value_ = c;
    // Runs even when the value is unchanged, because the range may have moved: value 5 is at 0.5
    // in 0..10 but at 0.25 in 0..20.
    UpdateVisuals();
    if (changed && notify)
        onValueChanged.Invoke(value_);
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero, so it reads as 0. Reversed ranges pass: with min 10,
    // max 0 and value 2, the result is -8 / -10 = 0.8.
    if (std::fabs(maxValue_ - minValue_) < 1e-9f)
        return 0;
    return Mathf::Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::SetNormalizedValue(float v) {
    // The input is clamped to 0..1 first. In a range of 0..10, 0.25 gives 2.5, which becomes 3
    // with wholeNumbers. Listeners are told of a change.
    SetValue(Mathf::LerpUnclamped(minValue_, maxValue_, Mathf::Clamp01(v)));
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    float n = NormalizedValue();
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    int axis = vertical ? 1 : 0;
    // Replaces one axis of an anchor and keeps the other, so the layout across the slider is left
    // alone.
    auto set = [axis](Vector2 v, float value) {
        (axis == 0 ? v.x : v.y) = value;
        return v;
    };
    if (RectTransform* fill = fillRect.Get()) {
        Vector2 amin = fill->AnchorMin(), amax = fill->AnchorMax();
        // The fill grows from the end where the value is lowest. At n = 0.25, LeftToRight spans
        // 0..0.25 and RightToLeft spans 0.75..1, with the handle at 0.75.
        if (reverse) {
            amin = set(amin, 1 - n);
            amax = set(amax, 1);
        } else {
            amin = set(amin, 0);
            amax = set(amax, n);
        }
        // Anchors are written only when they differ, so repeated refreshes do not touch the
        // transform.
        if (!(amin == fill->AnchorMin()) || !(amax == fill->AnchorMax()))
            fill->SetAnchors(amin, amax);
    }
    if (RectTransform* handle = handleRect.Get()) {
        float at = reverse ? 1 - n : n;
        Vector2 amin = set(handle->AnchorMin(), at), amax = set(handle->AnchorMax(), at);
        if (!(amin == handle->AnchorMin()) || !(amax == handle->AnchorMax()))
            handle->SetAnchors(amin, amax);
    }
}

// Measures the pointer along the track: the handle's parent, else the fill's parent, else the
// slider's own rectangle.
void Slider::UpdateDrag(Vector2 screen) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.Get())
        area = dynamic_cast<RectTransform*>(h->Parent());
    if (!area)
        if (RectTransform* f = fillRect.Get())
            area = dynamic_cast<RectTransform*>(f->Parent());
    if (!area)
        area = dynamic_cast<RectTransform*>(&GetTransform());
    if (!area)
        return;
    Vector2 local = area->WorldToLocalPoint({screen.x, screen.y, 0});
    Rect r = area->GetRect();
    bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    float len = vertical ? r.height : r.width;
    if (len <= 0)
        return;
    // Subtracting the rectangle's origin allows for a local zero that is not at its edge: x =
    // -100, width 200 and local.x = 50 give 0.75.
    float n = vertical ? (local.y - r.y) / len : (local.x - r.x) / len;
    SetNormalizedValue(reverse ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    // The base call comes first to set the pressed look; the value then jumps to the pointer
    // without waiting for a drag.
    Selectable::OnPointerDown(e);
    if (IsInteractable())
        UpdateDrag(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable())
        UpdateDrag(e.position);
}

// ---- registration --------------------------------------------------------------------------

TRAYFALL_COMPONENT(Selectable) {
    type.Property<bool>("interactable", &Selectable::Interactable, &Selectable::SetInteractable)
        .Field("transition", &Selectable::transition)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("colors", &Selectable::colors)
        .Field("spriteState", &Selectable::spriteState);
}

TRAYFALL_COMPONENT(Button) {
    type.Base<Selectable>();
}

TRAYFALL_COMPONENT(Toggle) {
    // isOn is bound to the setter without notification, so loading a prefab does not fire
    // onValueChanged.
    type.Base<Selectable>()
        .Property<bool>("isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify)
        .Field("graphic", &Toggle::graphic);
}

TRAYFALL_COMPONENT(Slider) {
    // The value setter clamps to the range held at that moment: 5 written while the range is still
    // 0..1 is stored as 1.
    type.Base<Selectable>()
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("direction", &Slider::direction)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Property<float>("minValue", &Slider::MinValue, &Slider::SetMinValue)
        .Property<float>("maxValue", &Slider::MaxValue, &Slider::SetMaxValue)
        .Property<float>("value", &Slider::Value, &Slider::SetValueWithoutNotify);
}

TRAYFALL_COMPONENT(InputField) {
    type.Base<Selectable>()
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("contentType", &InputField::contentType)
        .Field("lineType", &InputField::lineType)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("readOnly", &InputField::readOnly)
        .Field("caretBlinkRate", &InputField::caretBlinkRate)
        .Field("caretWidth", &InputField::caretWidth)
        .Field("caretColor", &InputField::caretColor)
        .Field("selectionColor", &InputField::selectionColor)
        .Property<std::string>("text", &InputField::TextCopy, &InputField::SetTextWithoutNotify);
}

TRAYFALL_COMPONENT(InputCaret) {
    type.Field("field", &InputCaret::field);
}

} // namespace engine
