/*
 * Edits a UTF-8 string from the frame's typed text and keys, and works out where its caret and
 * selection are drawn. Selection or a click gives the field focus, which opens platform text entry
 * through TextInput; Update then applies input until Enter, Escape, deselection or disabling ends
 * it. Edits finish in Changed, which enforces the limit, repairs the offsets, refreshes the shown
 * text and then notifies. caret_ and anchor_ are byte offsets on character boundaries, equal when
 * nothing is selected. CaretX, CaretRect, SelectionRects and IndexAt translate between those
 * offsets and the text component's layout, and InputCaret draws the result.
 */
#include "engine/ui/InputField.h"

#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/ui/UIFields.h"

#include <algorithm>
#include <cmath>

namespace engine {

// ---- platform text entry -------------------------------------------------------------------

namespace {
// Shared by all fields. `active` is tracked even when no hooks are set, so Active() works without
// a platform keyboard.
struct TextInputState {
    TextInput::Hooks hooks;
    bool active = false;
};
TextInputState& TI() {
    static TextInputState s;
    return s;
}

// UTF-8 helpers: offsets are bytes on character boundaries.
bool IsContinuation(unsigned char c) {
    // UTF-8 bytes after the first of a character have the form 10xxxxxx.
    return (c & 0xC0) == 0x80;
}
size_t NextBoundary(const std::string& s, size_t i) {
    if (i >= s.size())
        return s.size();
    ++i;
    while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}
size_t PrevBoundary(const std::string& s, size_t i) {
    if (i == 0)
        return 0;
    --i;
    while (i > 0 && IsContinuation(static_cast<unsigned char>(s[i])))
        --i;
    return i;
}
// Clamps to the end and steps back to the start of a character. In "aé" (3 bytes) offset 2 becomes
// 1 and offset 9 becomes 3.
size_t Snap(const std::string& s, size_t i) {
    i = std::min(i, s.size());
    while (i > 0 && i < s.size() && IsContinuation(static_cast<unsigned char>(s[i])))
        --i;
    return i;
}
// Bytes past the end read as 0, so a sequence cut short stays within the string. For "é", bytes C3
// A9, the two-byte case gives (3 << 6) | 0x29 = 0xE9.
uint32_t Decode(const std::string& s, size_t i) {
    auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    uint32_t c = b(i);
    if (c < 0x80)
        return c;
    if ((c >> 5) == 0x6)
        return ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    if ((c >> 4) == 0xE)
        return ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    return ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
}
size_t CharCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if (!IsContinuation(c))
            ++n;
    return n;
}
// Characters before byte `i`.
size_t CharIndex(const std::string& s, size_t i) {
    size_t n = 0;
    for (size_t k = 0; k < i && k < s.size(); ++k)
        if (!IsContinuation(static_cast<unsigned char>(s[k])))
            ++n;
    return n;
}
} // namespace

void TextInput::SetHooks(Hooks hooks) {
    TI().hooks = std::move(hooks);
}

void TextInput::Begin(Rect area) {
    TI().active = true;
    if (TI().hooks.begin)
        TI().hooks.begin(area);
}

void TextInput::End() {
    // The end hook runs at most once per Begin, however often End is called.
    if (!TI().active)
        return;
    TI().active = false;
    if (TI().hooks.end)
        TI().hooks.end();
}

bool TextInput::Active() {
    return TI().active;
}

// ---- InputField ----------------------------------------------------------------------------

void InputField::SetText(std::string value) {
    if (value == text_)
        return;
    text_ = std::move(value);
    Changed(true);
}

// Unlike SetText this doesn't stop on an equal value, so it also serves to refresh the display.
void InputField::SetTextWithoutNotify(std::string value) {
    text_ = std::move(value);
    Changed(false);
}

void InputField::Changed(bool notify) {
    // The limit counts characters while resize needs bytes, so the cut is found by stepping: limit
    // 2 on "aéb" goes 0, 1, 3 and leaves "aé". Zero or less means no limit.
    if (characterLimit > 0 && CharCount(text_) > static_cast<size_t>(characterLimit)) {
        size_t cut = 0;
        for (int i = 0; i < characterLimit; ++i)
            cut = NextBoundary(text_, cut);
        text_.resize(cut);
    }
    // The text may have been replaced or shortened, which can leave the old offsets past the end
    // or inside a character.
    caret_ = Snap(text_, caret_);
    anchor_ = Snap(text_, anchor_);
    // Comes before the event, so listeners find the display already up to date.
    RefreshDisplay();
    if (notify)
        onValueChanged.Invoke(text_);
}

void InputField::SetCaretPosition(size_t bytes) {
    // Moving both ends drops any selection, and restarting the blink shows the caret at once in
    // its new place.
    caret_ = anchor_ = Snap(text_, bytes);
    blink_ = 0;
}

void InputField::SelectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

void InputField::Start() {
    if (engine::Text* t = textComponent.Get()) {
        t->richText = false; // typed text shows as typed
        // Looked up by name first, so an existing caret node is reused instead of a second one
        // being added.
        Node* existing = t->GetNode().Find("InputCaret");
        if (!existing) {
            existing = Node::CreateWith<RectTransform>("InputCaret", &t->GetNode());
            static_cast<RectTransform&>(existing->GetTransform()).Stretch();
            existing->AddComponent<InputCaret>();
        }
        if (auto* caret = existing->GetComponent<InputCaret>())
            caret->field = this;
        caretNode_ = existing;
    }
    RefreshDisplay();
}

void InputField::OnDisable() {
    if (focused_)
        DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::RefreshDisplay() {
    if (engine::Text* t = textComponent.Get()) {
        // One star per character, not per byte; CaretX and IndexAt convert offsets on that basis.
        if (contentType == ContentType::Password)
            t->text = std::string(CharCount(text_), '*');
        else
            t->text = text_;
    }
    if (Graphic* p = placeholder.Get())
        p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    // A read-only field can't gain focus here; the readOnly checks in Update cover one that
    // becomes read-only while focused.
    if (focused_ || readOnly)
        return;
    focused_ = true;
    SelectAll(); // a tap on a filled field offers to replace it, as phones do
    blink_ = 0;
    Rect area;
    if (auto* rt = dynamic_cast<RectTransform*>(&GetTransform()))
        area = ScreenClipRect(*rt);
    TextInput::Begin(area);
}

void InputField::DeactivateInputField() {
    if (!focused_)
        return;
    // Cleared before anything else, because clearing the selection below calls OnDeselect, which
    // comes back into this method and must stop at the check above. onEndEdit therefore fires once
    // per focus, also on Escape and on disabling.
    focused_ = false;
    anchor_ = caret_;
    TextInput::End();
    if (EventSystem* es = EventSystem::Current(); es && es->CurrentSelectedGameObject() == &GetNode())
        es->SetSelectedGameObject(nullptr);
    onEndEdit.Invoke(text_);
}

void InputField::OnSelect() {
    if (IsInteractable())
        ActivateInputField();
}

void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable())
        return;
    if (focused_ && e.used == false)
        SetCaretPosition(IndexAt(e.position));
}

// Focuses a field that is already selected but not focused, for instance one selected while it
// wasn't interactable: pressing it again sends no new OnSelect.
void InputField::OnPointerClick(PointerEventData&) {
    if (IsInteractable() && !focused_)
        ActivateInputField();
}

// Judges a character against the present text_ and caret_, so it has to run after the selection
// was deleted and before the insertion.
bool InputField::Accepts(uint32_t c) const {
    if (c < 0x20 && c != '\n')
        return false;
    if (c == '\n' && lineType == LineType::SingleLine)
        return false;
    auto digit = c >= '0' && c <= '9';
    auto letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    switch (contentType) {
    case ContentType::IntegerNumber:
        // A minus goes in at the very start and just once: "5" with the caret at 0 can become
        // "-5", but a second minus is refused.
        return digit || (c == '-' && caret_ == 0 && text_.find('-') == std::string::npos);
    case ContentType::DecimalNumber:
        return digit || (c == '.' && text_.find('.') == std::string::npos) ||
               (c == '-' && caret_ == 0 && text_.find('-') == std::string::npos);
    case ContentType::Alphanumeric:
        return digit || letter;
    case ContentType::EmailAddress:
        return c > 0x20 && c < 0x7F;
    default:
        return true;
    }
}

// Leaves the display and the event to the caller, which must call Changed. The anchor may lie on
// either side: anchor 5 and caret 2 erase bytes 2 to 4 and put both at 2.
void InputField::DeleteSelection() {
    if (!HasSelection())
        return;
    size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    text_.erase(a, b - a);
    caret_ = anchor_ = a;
}

void InputField::Insert(const std::string& typed) {
    bool changed = false;
    for (size_t i = 0; i < typed.size(); i = NextBoundary(typed, i)) {
        uint32_t c = Decode(typed, i);
        std::string ch = typed.substr(i, NextBoundary(typed, i) - i);
        // Done before Accepts and the limit check, so that replacing a fully selected "-5" allows
        // a new minus and a full field has room again.
        if (HasSelection()) {
            DeleteSelection();
            changed = true;
        }
        if (!Accepts(c))
            continue;
        // The rest of the input is dropped: with limit 5, typing "xyz" after "abc" gives "abcxy".
        if (characterLimit > 0 && CharCount(text_) >= static_cast<size_t>(characterLimit))
            break;
        text_.insert(caret_, ch);
        caret_ += ch.size();
        anchor_ = caret_;
        changed = true;
    }
    // One notification for the whole input, however many characters went in.
    if (changed)
        Changed(true);
}

void InputField::Backspace() {
    if (HasSelection()) {
        DeleteSelection();
    } else if (caret_ > 0) {
        size_t p = PrevBoundary(text_, caret_);
        text_.erase(p, caret_ - p);
        caret_ = anchor_ = p;
    } else {
        // Nothing before the caret, so no change is reported.
        return;
    }
    Changed(true);
}

void InputField::DeleteForward() {
    if (HasSelection()) {
        DeleteSelection();
    } else if (caret_ < text_.size()) {
        size_t n = NextBoundary(text_, caret_);
        text_.erase(caret_, n - caret_);
    } else {
        return;
    }
    Changed(true);
}

namespace {
uint64_t keyboardFrame = ~uint64_t{0}; // the last frame in which a field held the keyboard
}

bool InputField::KeyboardUpLately() {
    uint64_t now = Time::FrameCount();
    // True in the last frame with focus and the one after: focus last held in frame 10 counts in
    // 10 and 11, not in 12. The first test excludes the "never" value, whose + 1 would wrap to 0,
    // and the last one a stamp later than the current frame.
    return keyboardFrame != ~uint64_t{0} && keyboardFrame + 1 >= now && keyboardFrame <= now;
}

void InputField::Update() {
    Selectable::Update();
    if (!focused_)
        return;
    // Stamped before the keys are handled, so the frame whose Enter or Escape closes the field
    // still counts.
    keyboardFrame = Time::FrameCount();
    blink_ += Time::UnscaledDeltaTime();
    const InputState& in = GetNode().GetRuntime().Input();
    // Text goes in before the keys, so characters arriving in the same frame as Enter are part of
    // what onEndEdit reports.
    if (!readOnly && !in.textTyped.empty())
        Insert(in.textTyped);
    for (Key k : in.keysPressed) {
        // An earlier key or a listener may have ended the focus; the remaining keys then no longer
        // belong to this field.
        if (!focused_)
            break;
        switch (k) {
        case Key::Backspace:
            if (!readOnly)
                Backspace();
            break;
        case Key::Delete:
            if (!readOnly)
                DeleteForward();
            break;
        case Key::Left:
            // With a selection the arrows jump to its edge instead of moving one character: for
            // bytes 2 to 5, Left goes to 2 and Right to 5.
            SetCaretPosition(HasSelection() ? std::min(anchor_, caret_) : PrevBoundary(text_, caret_));
            break;
        case Key::Right:
            SetCaretPosition(HasSelection() ? std::max(anchor_, caret_) : NextBoundary(text_, caret_));
            break;
        case Key::Home:
            SetCaretPosition(0);
            break;
        case Key::End:
            SetCaretPosition(text_.size());
            break;
        case Key::Enter:
            if (lineType == LineType::MultiLineNewline && !readOnly)
                Insert("\n");
            else
                DeactivateInputField();
            break;
        case Key::Escape:
            DeactivateInputField();
            break;
        default:
            break;
        }
    }
}

// Returns the x of a typed-text offset in the text component's local space, and its line if asked
// for. `line` may be null.
float InputField::CaretX(size_t byte, int* line) const {
    engine::Text* t = textComponent.Get();
    if (!t)
        return 0;
    TextLayout layout = t->Layout();
    RectTransform* rt = t->GetRectTransform();
    Rect r = rt ? rt->GetRect() : Rect{};
    // The shown text differs from the typed one for passwords: one '*' per character.
    size_t shown = contentType == ContentType::Password ? CharIndex(text_, byte) : byte;
    if (line)
        *line = 0;
    for (auto& c : layout.carets)
        if (c.byteOffset == shown) {
            if (line)
                *line = c.line;
            return r.x + c.x;
        }
    // No entry starts at this offset, as with the end of the text, so the caret goes behind the
    // last laid-out character.
    if (!layout.carets.empty()) {
        auto& last = layout.carets.back();
        if (line)
            *line = last.line;
        return r.x + last.x + last.advance;
    }
    if (!layout.lines.empty())
        return r.x + layout.lines.front().x;
    // Nothing laid out: the caret stands where the alignment starts a line.
    switch (t->alignment) {
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter:
        return r.x + r.width * 0.5f;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight:
        return r.XMax();
    default:
        return r.x;
    }
}

bool InputField::CaretRect(Rect& out) const {
    if (!focused_ || HasSelection())
        return false;
    // Visible in the first half of each cycle, so a reset blink_ starts out visible. A rate of
    // zero or less keeps the caret steady.
    if (caretBlinkRate > 0 && std::fmod(blink_ * caretBlinkRate, 1.0f) >= 0.5f)
        return false;
    engine::Text* t = textComponent.Get();
    if (!t)
        return false;
    int line = 0;
    float x = CaretX(caret_, &line);
    TextLayout layout = t->Layout();
    RectTransform* rt = t->GetRectTransform();
    Rect r = rt ? rt->GetRect() : Rect{};
    // Used when the layout has no such line, as with empty text: font size 20 in a rectangle 40
    // high gives a caret 24 high, 8 above the bottom.
    float h = t->fontSize * 1.2f, y = r.y + (r.height - h) * 0.5f;
    if (line >= 0 && static_cast<size_t>(line) < layout.lines.size()) {
        auto& l = layout.lines[static_cast<size_t>(line)];
        h = l.height;
        // Local y points up and `top` is the line's upper edge, so subtracting the height gives
        // the rectangle's lower edge.
        y = r.y + l.top - l.height;
    }
    out = Rect{x - caretWidth * 0.5f, y, caretWidth, h};
    return true;
}

std::vector<Rect> InputField::SelectionRects() const {
    std::vector<Rect> out;
    engine::Text* t = textComponent.Get();
    if (!focused_ || !HasSelection() || !t)
        return out;
    size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    TextLayout layout = t->Layout();
    RectTransform* rt = t->GetRectTransform();
    Rect r = rt ? rt->GetRect() : Rect{};
    int la = 0, lb = 0;
    float xa = CaretX(a, &la), xb = CaretX(b, &lb);
    // One rectangle per line. The first starts at the selection's start, the last stops at its
    // end, and lines in between are covered in full.
    for (int l = la; l <= lb; ++l) {
        if (l < 0 || static_cast<size_t>(l) >= layout.lines.size())
            continue;
        auto& line = layout.lines[static_cast<size_t>(l)];
        float x0 = l == la ? xa : r.x + line.x, x1 = l == lb ? xb : r.x + line.x + line.width;
        out.push_back(Rect{x0, r.y + line.top - line.height, x1 - x0, line.height});
    }
    return out;
}

size_t InputField::IndexAt(Vector2 screen) const {
    engine::Text* t = textComponent.Get();
    if (!t)
        return text_.size();
    RectTransform* rt = t->GetRectTransform();
    if (!rt)
        return text_.size();
    Vector2 p = rt->WorldToLocalPoint({screen.x, screen.y, 0});
    Rect r = rt->GetRect();
    TextLayout layout = t->Layout();
    // Takes the last line whose top is not below the point. With tops at 60, 40 and 20, y = 30
    // gives the second line; a point above the text stays on the first and one below gets the
    // last.
    int line = 0;
    for (size_t i = 0; i < layout.lines.size(); ++i)
        if (p.y - r.y <= layout.lines[i].top)
            line = static_cast<int>(i);
    size_t best = text_.size();
    float bestDist = 1e30f;
    size_t count = 0;
    for (auto& c : layout.carets) {
        if (c.line != line)
            continue;
        ++count;
        // Both edges compete, so the nearer side of a character wins: for one spanning 10 to 18, a
        // point at 15 is 5 from the left and 3 from the right, and the caret goes after it.
        float left = r.x + c.x, right = left + c.advance;
        float dl = std::fabs(p.x - left), dr = std::fabs(p.x - right);
        size_t shown = c.byteOffset;
        // Map a shown offset back to the typed text (passwords show one byte per character).
        size_t byte = shown;
        if (contentType == ContentType::Password) {
            byte = 0;
            for (size_t k = 0; k < shown; ++k)
                byte = NextBoundary(text_, byte);
        }
        if (dl < bestDist) {
            bestDist = dl;
            best = byte;
        }
        if (dr < bestDist) {
            bestDist = dr;
            best = NextBoundary(text_, byte);
        }
    }
    // A line without caret entries gives the end of the text.
    return count ? best : text_.size();
}

// ---- caret graphic -------------------------------------------------------------------------

void InputCaret::Draw(UIDrawList& list, const Matrix4x4& toScreen, float groupAlpha) {
    InputField* f = field.Get();
    if (!f || !f->IsFocused())
        return;
    // The caret lives under the text: its rectangles are in the text's local space, as is this node's.
    auto quad = [&](Rect r, Color c) {
        UIImageDraw d;
        d.transform = toScreen;
        d.rect = r;
        d.color = Color{c.r, c.g, c.b, c.a * groupAlpha};
        list.AddImage(d);
    };
    // Selection and caret don't appear together, since CaretRect returns false while something is
    // selected.
    for (Rect r : f->SelectionRects())
        quad(r, f->selectionColor);
    Rect caret;
    if (f->CaretRect(caret))
        quad(caret, f->caretColor);
}

} // namespace engine
