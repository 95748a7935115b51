// Reveals a text character by character, `charsPerSecond` characters per second of real time;
// a tap can finish it at once (FinishType). The callback runs once, when the whole text shows:
// a text of L characters is complete after about L / charsPerSecond seconds and the callback
// runs after about (L + 1) / charsPerSecond. Characters are whole UTF-8 code points, so a
// Chinese or Japanese text never shows half a character.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

#include <cstdint>
#include <functional>
#include <string>

class TypewriterEffect : public engine::Component {
public:
    int32_t charsPerSecond = 10;
    bool isTyping = false;
    float timer = 0;
    std::string words;
    std::function<void()> onTypeEnded;

    std::string TypeName() const override { return "TypewriterEffect"; }

    // The text it writes to: the text on its own node, found on first use.
    engine::Text* mText();

    // Starts typing `words` from an empty text; a speed below 1 types one character per second.
    void Show(const std::string& words, std::function<void()> onTalkEnd, int32_t charsPerSecond);
    // Shows all of the words and runs the callback, if it is still typing.
    void FinishType();
    void Update() override;

    // The first `count` code points of `text` (all of it when it has fewer).
    static std::string FirstCharacters(const std::string& text, size_t count);
    static size_t CharacterCount(const std::string& text);

private:
    void Write(const std::string& shown);
    engine::Ref<engine::Text> text_;
};
