// The player program's eyes and hands in a level of the shipped scene: it taps only items it can
// see and that lie still, never where the UI would take the tap, and at most once per 0.6 s.
#include "app/AutoPlayer.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "game/persistence/PlayerData.h"
#include "tests/game/screens/ScreensFixture.h"

#include <algorithm>

namespace {

class AutoPlayerTest : public ScreensTest {
protected:
    // The item under a screen point, as the board's raycast finds it.
    static Item* ItemAt(engine::Vector2 p) {
        engine::Ray ray = engine::Camera::Main()->ScreenPointToRay({p.x, p.y, 0});
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(ray.origin, ray.direction, hit, 100, engine::LayerMask::GetMask({"Item"})))
            return nullptr;
        return hit.node ? hit.node->GetComponentInParent<Item>() : nullptr;
    }
};

TEST_F(AutoPlayerTest, ItChoosesOnlyItemsThatRest) {
    StartLevel(4);
    Item* chosen = AutoPlayer::ChooseItem();
    ASSERT_NE(chosen, nullptr);
    ASSERT_TRUE(AutoPlayer::IsResting(*chosen));

    // The same item pushed: it no longer rests, and another one is chosen.
    chosen->itemRigidbody->SetVelocity({0, 0, 3});
    EXPECT_FALSE(AutoPlayer::IsResting(*chosen));
    Item* other = AutoPlayer::ChooseItem();
    EXPECT_NE(other, chosen);

    // Everything rolling: nothing to tap until it settles.
    for (Item* item : board->items)
        if (item->itemRigidbody)
            item->itemRigidbody->SetAngularVelocity({0, 2, 0});
    EXPECT_EQ(AutoPlayer::ChooseItem(), nullptr);
    rt.RunFor(3);
    EXPECT_NE(AutoPlayer::ChooseItem(), nullptr) << "the items have come to rest";
}

TEST_F(AutoPlayerTest, ItemsThatOnlyCreepAreTappedWhenNothingRests) {
    StartLevel(4);
    ASSERT_NE(AutoPlayer::ChooseItem(), nullptr);
    std::vector<Item*> items;
    for (Item* item : board->items)
        if (item->itemRigidbody && item->CanPlace()) items.push_back(item);
    ASSERT_GE(items.size(), 2u);
    // Every item sliding slowly along the floor: none rests, but one is tapped all the same.
    for (Item* item : items) item->itemRigidbody->SetVelocity({0.4f, 0, 0});
    Item* creeping = AutoPlayer::ChooseItem();
    ASSERT_NE(creeping, nullptr);
    EXPECT_FALSE(AutoPlayer::IsResting(*creeping));
    EXPECT_TRUE(AutoPlayer::IsCreeping(*creeping));
    // One of them still: the resting one comes first.
    Item* still = nullptr;
    for (Item* item : items)
        if (AutoPlayer::TapPoint(*item)) still = item;
    ASSERT_NE(still, nullptr);
    still->itemRigidbody->SetVelocity({0, 0, 0});
    still->itemRigidbody->SetAngularVelocity({0, 0, 0});
    EXPECT_EQ(AutoPlayer::ChooseItem(), still);
    // Falling, or sliding fast, is not creeping.
    for (Item* item : items)
        if (item != still) item->itemRigidbody->SetVelocity({0, -0.5f, 0});
    EXPECT_EQ(AutoPlayer::ChooseItem(), still);
    still->itemRigidbody->SetVelocity({2, 0, 0});
    EXPECT_EQ(AutoPlayer::ChooseItem(), nullptr);
}

TEST_F(AutoPlayerTest, AnItemCountsAsUnderAnotherWhenTheCameraSeesAnotherInFrontOfPartOfIt) {
    StartLevel(4);
    std::vector<Item*> items;
    for (Item* item : board->items)
        if (item->CanPlace()) items.push_back(item);
    ASSERT_GE(items.size(), 2u);
    ASSERT_LE(items.size(), 16u);
    // Laid out apart on a grid over the play area: nothing lies under anything.
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->GetTransform().SetPosition({-3.6f + 2.4f * static_cast<float>(i % 4), 1,
                                              -3.0f + 2.4f * static_cast<float>(i / 4)});
    EXPECT_TRUE(AutoPlayer::UnderOthers().empty());
    EXPECT_EQ(AutoPlayer::CoveredShare(), 0);

    // One laid over another, a little aside: the one below lies partly under it, the one above does not.
    items[1]->GetTransform().SetPosition(items[0]->GetTransform().Position() + engine::Vector3{0.3f, 1.5f, 0});
    EXPECT_EQ(AutoPlayer::UnderOthers(), std::vector<const Item*>{items[0]});
    EXPECT_DOUBLE_EQ(AutoPlayer::CoveredShare(), 1.0 / static_cast<double>(items.size()));
    // Items on their way to the tray are not in the play area: what they cover does not count.
    items[1]->State = Item::ItemState::Placing;
    EXPECT_TRUE(AutoPlayer::UnderOthers().empty());
}

TEST_F(AutoPlayerTest, AnItemUnderTheScreensButtonsIsNotVisible) {
    StartLevel(4);
    Item* item = AutoPlayer::ChooseItem();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(AutoPlayer::TapPoint(*item));
    // Under the pause button a tap would press the button, not the item.
    engine::Camera* camera = engine::Camera::Main();
    engine::Vector2 button = AutoPlayer::ScreenCenter(Game()->btnPause->GetNode());
    float depth = camera->WorldToScreenPoint(item->GetTransform().Position()).z;
    item->GetTransform().SetPosition(camera->ScreenToWorldPoint({button.x, button.y, depth}));
    EXPECT_FALSE(AutoPlayer::TapPoint(*item));
    EXPECT_NE(AutoPlayer::ChooseItem(), item);
}

TEST_F(AutoPlayerTest, ItPlaysALevelThroughThePointerAtAHumanPace) {
    StartLevel(4);
    size_t items = board->items.size();
    struct Press {
        double at;
        bool onUi;
        bool restingItem;
    };
    std::vector<Press> presses;
    // Before the board's input step sees the press: what lies under the finger then.
    int hook = rt.AddHook(
        engine::FrameHook::Input,
        [&](float) {
            if (!rt.Input().pointerPressed)
                return;
            engine::Vector2 p = rt.Input().pointerPosition;
            Item* item = ItemAt(p);
            presses.push_back({rt.Time().unscaledTime, engine::EventSystem::RaycastTop(p) != nullptr,
                               item && item->CanPlace() && AutoPlayer::IsResting(*item)});
        },
        -100);
    auto* player = engine::Node::Create("Player")->AddComponent<AutoPlayer>();
    ASSERT_TRUE(rt.RunUntil([&] { return Game()->isGameSuccess; }, 120)) << "the level is won";
    rt.RemoveHook(hook);

    EXPECT_EQ(player->Taps(), static_cast<int>(items)) << "one tap per item, none wasted";
    ASSERT_EQ(presses.size(), items);
    for (size_t i = 0; i < presses.size(); ++i) {
        EXPECT_FALSE(presses[i].onUi) << "tap " << i;
        EXPECT_TRUE(presses[i].restingItem) << "tap " << i;
        if (i > 0) {
            EXPECT_GE(presses[i].at - presses[i - 1].at, AutoPlayer::TapInterval - 1e-6) << "tap " << i;
        }
    }
}

// A level it cannot win in time: it declines the revives (a revive would hide the loss), restarts
// from the failed screen, and after the run's attempts goes home and gives up.
TEST_F(AutoPlayerTest, ALostLevelIsRestartedUntilItsAttemptsAreUsedThenTheRunGivesUp) {
    for (const char* name : {"ChestOpenWindow", "PotWindow", "MainWindow", "VideoShopWindow"})
        InstallStandIn(name);
    int coins = PlayerData::CoinCount().Value();
    StartLevel(5);
    AutoPlayer::Run run;
    run.first = run.last = 5;
    run.attempts = 2;
    auto* player = engine::Node::Create("Player")->AddComponent<AutoPlayer>(run);
    player->tapInterval = 30; // far too slow for the level's 65 s
    ASSERT_TRUE(rt.RunUntil([&] { return !player->GaveUp().empty() && gc->State == GameState::Idle; }, 400))
        << AutoPlayer::Sight();
    EXPECT_EQ(player->GaveUp(), "level 5 lost 2 times");
    EXPECT_EQ(PlayerData::FailedCountDic.Get(5), 2) << "two failed screens";
    EXPECT_EQ(PlayerData::CoinCount().Value(), coins) << "no revive was bought";
    EXPECT_EQ(PlayerData::CurLevel().Value(), 5);
    EXPECT_TRUE(Shown("MainWindow"));
}

} // namespace
