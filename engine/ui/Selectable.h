// Selectables: UI controls with an interactable switch and a look per state (normal, highlighted,
// pressed, disabled) shown on their target graphic as a colour tint or a swapped sprite.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/anim/EnumField.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIEvent.h"

#include <memory>
#include <string>

namespace engine {

// Tints for the ColorTint transition. ApplyState multiplies the chosen colour by colorMultiplier
// before showing it or fading to it.
struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    // Zero or less switches the fade off and sets the tint at once.
    float fadeDuration = 0.1f; // seconds of real time
};

// Sprites for the SpriteSwap transition. Normal has no entry because ApplyState shows it by
// clearing the image's override.
struct SpriteState {
    AssetRef<Sprite> highlightedSprite;
    AssetRef<Sprite> pressedSprite;
    AssetRef<Sprite> disabledSprite;
};

// Base of the widgets. Derived classes that override OnEnable or OnPointerDown must call the base
// version, which resets the shown state or records the press.
class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
public:
    enum class Transition { None, ColorTint, SpriteSwap };
    enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

    Transition transition = Transition::ColorTint;
    // When left empty, Awake takes a Graphic from the same node. SpriteSwap has an effect only if
    // this is an Image.
    Ref<Graphic> targetGraphic;
    ColorBlock colors;
    SpriteState spriteState;

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool value);
    // Interactable, enabled, active, and not switched off by a canvas group above.
    bool IsInteractable() const;
    // Worked out afresh on each call from the flags and IsInteractable, so it can differ from the
    // look on show until ApplyState runs.
    SelectionState CurrentSelectionState() const;
    bool IsPointerInside() const { return pointerInside_; }
    bool IsPointerDown() const { return pointerDown_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

protected:
    // Shows the look of the current state; `instant` skips the colour fade.
    void ApplyState(bool instant);

private:
    bool interactable_ = true;
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    Color fadeFrom_ = Color::White();
    Color fadeTo_ = Color::White();
    float fadeTime_ = 0;
    // Above zero while a fade is running; zero means that Update has no tint to advance.
    float fadeLength_ = 0;
    // The SelectionState last shown, as an integer, or -1 when none has been shown since the
    // control was enabled.
    int lastState_ = -1;
};

// Adds only the click; the hover and press looks come from Selectable.
class Button : public Selectable, public IPointerClickHandler {
public:
    UIEvent<> onClick;

    std::string TypeName() const override { return "Button"; }
    void OnPointerClick(PointerEventData& e) override;
    // Clicks the button as a tap would (nothing when it cannot be used).
    void Press();
};

// A two-state control that flips on a click. SetIsOn tells listeners of a change, while
// SetIsOnWithoutNotify updates only the value and the graphic.
class Toggle : public Selectable, public IPointerClickHandler {
public:
    // Shown while the toggle is on (the check mark).
    Ref<Graphic> graphic;
    UIEvent<bool> onValueChanged;

    std::string TypeName() const override { return "Toggle"; }
    bool IsOn() const { return isOn_; }
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);
    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;

private:
    void Set(bool value, bool notify);
    void RefreshGraphic();
    // Starts on, so a toggle meant to begin off has to be set so explicitly.
    bool isOn_ = true;
};

// Holds a number within a range and shows it through the anchors of the fill and handle. Code that
// changes direction or wholeNumbers directly sees no effect until the next Set or visual refresh.
class Slider : public Selectable, public IDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    // Fill and handle are both optional; their parents also serve as the track for dragging.
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Direction direction = Direction::LeftToRight;
    bool wholeNumbers = false;
    UIEvent<float> onValueChanged;

    std::string TypeName() const override { return "Slider"; }
    float MinValue() const { return minValue_; }
    void SetMinValue(float v);
    float MaxValue() const { return maxValue_; }
    void SetMaxValue(float v);
    float Value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float NormalizedValue() const;
    void SetNormalizedValue(float v);

    void OnEnable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

private:
    void Set(float v, bool notify);
    float ClampValue(float v) const;
    void UpdateVisuals();
    void UpdateDrag(Vector2 screen);

    float minValue_ = 0;
    float maxValue_ = 1;
    // Kept in value units, not as a 0..1 fraction, and passed through ClampValue whenever Set
    // stores it.
    float value_ = 0;
};

// The names stand in the same order as the enumerators, so a change to one list needs the same
// change in the other.
TRAYFALL_ENUM_FIELD(Selectable::Transition, "None", "ColorTint", "SpriteSwap")
TRAYFALL_ENUM_FIELD(Slider::Direction, "LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom")

} // namespace engine
