/*
 * Turns elapsed unscaled time into a count of code points and writes that much of the text on each
 * Update. Show resets the state, Update advances it, and FinishType ends it from either Update or
 * a caller.
 */
#include "game/ui/TypewriterEffect.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"

#include <algorithm>
#include <cmath>

TRAYFALL_COMPONENT(TypewriterEffect) {
    type.Field("charsPerSecond", &TypewriterEffect::charsPerSecond);
}

namespace {
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

size_t TypewriterEffect::CharacterCount(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// Cuts just before the lead byte that follows `count` characters: a two-byte character plus "a"
// with count 1 returns at i = 2.
std::string TypewriterEffect::FirstCharacters(const std::string& text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuation(text[i]) && seen++ == count)
            return text.substr(0, i);
    return text;
}

engine::Text* TypewriterEffect::mText() {
    if (!text_)
        text_ = GetComponent<engine::Text>();
    return text_.Get();
}

void TypewriterEffect::Write(const std::string& shown) {
    if (engine::Text* t = mText())
        t->text = shown;
}

void TypewriterEffect::Show(const std::string& newWords, std::function<void()> onTalkEnd, int32_t speed) {
    words = newWords;
    onTypeEnded = std::move(onTalkEnd);
    timer = 0;
    isTyping = true;
    charsPerSecond = std::max<int32_t>(1, speed);
    Write("");
}

void TypewriterEffect::Update() {
    if (!isTyping)
        return;
    // At 10 per second, "abc" is whole at 0.35 s (n = 3) and finishes at 0.45 s (n = 4).
    auto n = static_cast<size_t>(std::floor(static_cast<double>(timer) * charsPerSecond));
    if (n > CharacterCount(words)) {
        FinishType();
        return;
    }
    Write(FirstCharacters(words, n));
    timer += engine::Time::UnscaledDeltaTime();
}

void TypewriterEffect::FinishType() {
    if (!isTyping)
        return;
    // Cleared before the callback, which may call Show again.
    isTyping = false;
    timer = 0;
    Write(words);
    if (onTypeEnded) {
        // The copy keeps the running function alive if Show replaces onTypeEnded.
        auto callback = onTypeEnded;
        callback();
    }
}
