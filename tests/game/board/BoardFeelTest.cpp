// How the board answers the player, in the shipped scene: the knock of a landing rises slot by
// slot, a triple jolts the tray and bursts, and triples within two seconds count a combo. None of
// it outlasts 0.4 s or changes where the tray's items end up.
#include "tests/game/board/BoardFixture.h"

#include "game/board/BoardFeel.h"
#include "game/board/ComboCounter.h"
#include "game/board/TripleBurst.h"
#include "game/foundation/SoundController.h"

#include "engine/audio/AudioSource.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Text.h"

namespace {

using BoardFeelTest = BoardTest;

TEST_F(BoardFeelTest, EachLandingKnocksHigherThanTheSlotBefore) {
    Play();
    auto row = SpawnRow({A, B, K});
    auto land = SoundController::Instance()->GetAudioClip(SoundType::ItemLand);
    ASSERT_TRUE(land);
    std::vector<float> pitches;
    for (size_t i = 0; i < row.size(); ++i) {
        Item* item = row[i];
        Tap(item);
        // The knock starts the frame the item lands.
        for (int f = 0; f < 60 && pitches.size() < i + 1; ++f) {
            rt.RunFrames(1);
            for (engine::AudioSource* s : SoundController::Instance()->playingAudioSources)
                if (s->Clip() == land)
                    pitches.push_back(s->Pitch());
        }
        EXPECT_EQ(item->State, Item::ItemState::Placed) << "heard as it lands";
        rt.RunFor(0.5);
    }
    ASSERT_EQ(pitches.size(), 3u);
    EXPECT_FLOAT_EQ(pitches[0], 1.0f);
    EXPECT_FLOAT_EQ(pitches[1], 1.06f);
    EXPECT_FLOAT_EQ(pitches[2], 1.12f);
}

TEST_F(BoardFeelTest, ATripleJoltsTheTrayBurstsAndCountsACombo) {
    Play();
    InstallGameWindow();
    auto* feel = board->GetNode().GetComponent<BoardFeel>();
    ASSERT_NE(feel, nullptr) << "the scene's board carries the feel";
    ComboCounter* combo = feel->comboCounter.Get();
    ASSERT_NE(combo, nullptr);
    engine::Transform& tray = *terrain->trResult;
    engine::Vector3 rest = tray.LocalPosition();

    auto row = SpawnRow({A, A, A, B, B, B});
    for (int i = 0; i < 3; ++i)
        TapAndLand(row[static_cast<size_t>(i)]);
    rt.RunFor(0.3);
    // The squeeze has ended by now: the tray has been jolted and is back where it was.
    EXPECT_EQ(combo->count, 1);
    EXPECT_FALSE(combo->GetNode().ActiveSelf()) << "a lone triple is no combo";
    EXPECT_NEAR((tray.LocalPosition() - rest).Magnitude(), 0.0f, 1e-4f);

    // The next triple within two seconds: a burst over the tray, the tray jolted, "×2".
    Tap(row[3]);
    Tap(row[4]);
    Tap(row[5]);
    bool jolted = false, burst = false;
    for (int f = 0; f < 60 && !combo->GetNode().ActiveSelf(); ++f) {
        rt.RunFrames(1);
        jolted |= (tray.LocalPosition() - rest).Magnitude() > 0.01f;
    }
    ASSERT_TRUE(combo->GetNode().ActiveSelf());
    EXPECT_EQ(combo->count, 2);
    EXPECT_EQ(combo->txtCount->text, "\u00D72");
    rt.RunFrames(2);
    // The burst is a copy of the board's template, put over the tray.
    for (TripleBurst* b : tray.GetNode().GetComponentsInChildren<TripleBurst>())
        burst |= b->flash && b->flash->color.a < 1;
    EXPECT_TRUE(burst) << "a flash swells and fades where the triple left";
    for (int f = 0; f < 3; ++f) {
        rt.RunFrames(1);
        jolted |= (tray.LocalPosition() - rest).Magnitude() > 0.01f;
    }
    EXPECT_TRUE(jolted);
    rt.RunFor(0.45);
    EXPECT_FALSE(combo->GetNode().ActiveSelf()) << "the count is gone within 0.4 s";
    EXPECT_NEAR((tray.LocalPosition() - rest).Magnitude(), 0.0f, 1e-4f);
    EXPECT_TRUE(tray.GetNode().GetComponentsInChildren<TripleBurst>().empty()) << "the burst is over";

    // A triple more than two seconds later starts counting again.
    auto more = SpawnRow({K, K, K});
    rt.RunFor(1.5);
    for (Item* item : more)
        TapAndLand(item);
    EXPECT_EQ(combo->count, 1);
}

} // namespace
