/*
 * Checks text that is typed out character by character, its early finish and its end callback. The
 * fixture puts a Text and a TypewriterEffect on one node and fixes the frame step at 0.05 s, so a
 * test can list exactly what is shown after each frame. Show clears the old words and starts the
 * typing, frames or FinishType bring it to its end, and the callback runs once per Show. A last
 * test covers the static helpers that count and cut characters.
 */
#include "game/ui/TypewriterEffect.h"

#include "tests/game/ui/UIWidgetFixture.h"

#include <vector>

namespace {

class TypewriterEffectTest : public UIWidgetTest {
protected:
    TypewriterEffectTest() {
        engine::Node* n = Box("TxtTalk", nullptr, {0, 0}, {800, 200});
        text = n->AddComponent<engine::Text>();
        text->text = "old words";
        writer = n->AddComponent<TypewriterEffect>();
        rt.SetManualDelta(0.05f); // exact steps: 0.05 s of real time per frame
    }
    // What the text showed after each of `frames` frames.
    std::vector<std::string> Frames(int frames) {
        std::vector<std::string> shown;
        for (int i = 0; i < frames; ++i) {
            rt.RunFrames(1);
            shown.push_back(text->text);
        }
        return shown;
    }

    engine::Text* text = nullptr;
    TypewriterEffect* writer = nullptr;
};

TEST_F(TypewriterEffectTest, TypesCharactersOnRealTimeAndEndsOnceAFrameAfterTheLastOne) {
    int ended = 0;
    engine::Time::SetTimeScale(0); // a paused game: typing runs on real time
    writer->Show(
        "Hi!", [&] { ++ended; }, 10);
    EXPECT_EQ(writer->mText(), text);
    EXPECT_EQ(text->text, "") << "the text is cleared at once";
    // 10 characters per second, 0.05 s per frame: a character every second frame.
    EXPECT_EQ(Frames(8), (std::vector<std::string>{"", "", "H", "H", "Hi", "Hi", "Hi!", "Hi!"}));
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(writer->isTyping);
    Frames(1);
    EXPECT_EQ(ended, 1) << "about (L + 1) / charsPerSecond seconds after the start";
    EXPECT_FALSE(writer->isTyping);
    EXPECT_FLOAT_EQ(writer->timer, 0);
    Frames(5);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(text->text, "Hi!");
}

TEST_F(TypewriterEffectTest, ATapFinishesTheTextAtOnceAndRunsTheCallbackOnce) {
    int ended = 0;
    writer->Show(
        "こんにちは、世界", [&] { ++ended; }, 20);
    Frames(3);
    // At 20 characters per second each frame after the first adds one, so three frames show two.
    EXPECT_EQ(text->text, "こん") << "whole characters, never half of one";
    writer->FinishType();
    EXPECT_EQ(text->text, "こんにちは、世界");
    EXPECT_EQ(ended, 1);
    // The typing has already ended, so neither this call nor the frames after it may run the
    // callback again.
    writer->FinishType();
    Frames(10);
    EXPECT_EQ(ended, 1);
}

struct SpeedCase {
    const char* name;
    int32_t given;
    friend void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }
};

class TypewriterSpeedTest : public TypewriterEffectTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(TypewriterSpeedTest, ASpeedBelowOneTypesOneCharacterPerSecond) {
    writer->Show("ab", nullptr, GetParam().given);
    EXPECT_EQ(writer->charsPerSecond, 1);
    // Twenty frames give 19 * 0.05 = 0.95 s of progress, just short of the first character; the
    // next frame reaches 1 s.
    Frames(20);
    EXPECT_EQ(text->text, "");
    Frames(1);
    EXPECT_EQ(text->text, "a");
}

INSTANTIATE_TEST_SUITE_P(Speeds, TypewriterSpeedTest,
                         ::testing::Values(SpeedCase{"Zero", 0}, SpeedCase{"Negative", -5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TypewriterEffectTest, EmptyWordsFinishOnceTheFirstCharacterWouldShow) {
    int ended = 0;
    writer->Show(
        "", [&] { ++ended; }, 10);
    Frames(2);
    EXPECT_EQ(ended, 0);
    Frames(1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(text->text, "");
}

TEST(TypewriterCharactersTest, CountsAndCutsWholeCodePoints) {
    // These letters take two bytes each in UTF-8, so counting bytes would give 12.
    EXPECT_EQ(TypewriterEffect::CharacterCount("Привет"), 6u);
    EXPECT_EQ(TypewriterEffect::FirstCharacters("Привет", 2), "Пр");
    EXPECT_EQ(TypewriterEffect::FirstCharacters("레벨", 0), "");
    // A count beyond the end returns the whole text.
    EXPECT_EQ(TypewriterEffect::FirstCharacters("레벨", 9), "레벨");
}

} // namespace
