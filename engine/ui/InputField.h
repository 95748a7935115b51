// A one-line (or multi-line) text entry: shows its text through a Text child, a placeholder while
// empty, a blinking caret and the selection while focused. Typing comes from the frame's text
// input; the platform's on-screen keyboard or IME is opened and closed through TextInput.
#pragma once

#include "engine/anim/EnumField.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"

#include <functional>
#include <string>

namespace engine {

// The platform's text entry (keyboard, IME). The window back-end installs the hooks; without them
// (headless) typing still arrives through the injected text of the frame's input.
namespace TextInput {
struct Hooks {
    std::function<void(Rect screenArea)> begin;
    std::function<void()> end;
};
void SetHooks(Hooks hooks);
void Begin(Rect screenArea);
void End();
bool Active();
} // namespace TextInput

class InputField : public Selectable, public IPointerClickHandler, public ISelectHandler, public IDeselectHandler {
public:
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, EmailAddress, Password };
    enum class LineType { SingleLine, MultiLineNewline };

    Ref<engine::Text> textComponent;
    Ref<Graphic> placeholder;
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    int characterLimit = 0; // characters (not bytes); 0: no limit
    bool readOnly = false;
    float caretBlinkRate = 0.85f; // blinks per second
    float caretWidth = 3;
    Color caretColor{0.2f, 0.2f, 0.2f, 1};
    Color selectionColor{0.66f, 0.81f, 1.0f, 0.75f};

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    std::string TypeName() const override { return "InputField"; }

    const std::string& Text() const { return text_; }
    std::string TextCopy() const { return text_; }
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);
    bool IsFocused() const { return focused_; }
    // A field held the keyboard in this frame or the one before: a back key pressed now closes the
    // keyboard (Escape ends the editing), as a phone's does, and means nothing else.
    static bool KeyboardUpLately();
    // Byte offsets into the text, on character boundaries.
    size_t CaretPosition() const { return caret_; }
    void SetCaretPosition(size_t bytes);
    size_t SelectionAnchor() const { return anchor_; }
    void SelectAll();
    bool HasSelection() const { return anchor_ != caret_; }

    void ActivateInputField();
    void DeactivateInputField();

    void Start() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerClick(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

    // The caret's rectangle and the selection's rectangles in the text component's local space
    // (what the caret graphic draws); empty while unfocused or the caret is off in its blink.
    bool CaretRect(Rect& out) const;
    std::vector<Rect> SelectionRects() const;

private:
    void Insert(const std::string& typed);
    void DeleteSelection();
    void Backspace();
    void DeleteForward();
    bool Accepts(uint32_t codepoint) const;
    void Changed(bool notify);
    void RefreshDisplay();
    size_t IndexAt(Vector2 screen) const;
    float CaretX(size_t byte, int* line) const;

    std::string text_;
    bool focused_ = false;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    float blink_ = 0;
    Ref<Node> caretNode_;
};

// Draws an input field's selection and caret; made by the field as a child of its text.
class InputCaret : public Graphic {
public:
    Ref<InputField> field;
    InputCaret() { raycastTarget = false; }
    std::string TypeName() const override { return "InputCaret"; }
    void Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) override;
};

TRAYFALL_ENUM_FIELD(InputField::ContentType, "Standard", "IntegerNumber", "DecimalNumber", "Alphanumeric",
                    "EmailAddress", "Password")
TRAYFALL_ENUM_FIELD(InputField::LineType, "SingleLine", "MultiLineNewline")

} // namespace engine
