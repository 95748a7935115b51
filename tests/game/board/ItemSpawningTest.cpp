// Creating the level's items, the bag's drop, level 1's tutorial layout and the terrain's layout.
#include "tests/game/board/BoardFixture.h"

#include "game/paths/PathMove.h"
#include "game/persistence/PlayerData.h"

#include "engine/anim/Animator.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/EventSystem.h"

#include <algorithm>

namespace {

using ItemSpawningTest = BoardTest;

// `count` ids, three of each kind.
std::vector<int> Triples(int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(1 + (i / 3) % 20);
    return ids;
}

struct DropCase {
    const char* name;
    int items;
    std::vector<int> droppedAfterEachShake; // the last shake sends the bag out
    friend void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
};

class BagDropTest : public BoardTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(BagDropTest, EveryShakeDropsOneItemAtEachDropPointThenTheBagLeaves) {
    const DropCase& c = GetParam();
    Play();
    int left = 0;
    ItemManager::OnBagDropOut = [&] { ++left; };
    board->createItemIds = Triples(c.items);
    board->Create();
    engine::EventSystem* events = UIFrameWork::UIManager::Instance()->EventSystem();
    EXPECT_FALSE(events->Enabled());
    EXPECT_TRUE(board->isDropping);
    Bag* bag = board->bag.Get();
    EXPECT_TRUE(bag->GetNode().ActiveSelf());
    ASSERT_EQ(bag->dropPoints.size(), 6u);
    std::vector<int> dropped;
    bool outAtLastShake = false;
    auto drop = bag->onBagDropDown;
    bag->onBagDropDown = [&] {
        drop();
        dropped.push_back(board->createdCount);
        outAtLastShake = !board->isDropping;
    };
    ASSERT_TRUE(rt.RunUntil([&] { return left == 1; }, 30.0));
    EXPECT_EQ(dropped, c.droppedAfterEachShake);
    EXPECT_TRUE(outAtLastShake);
    EXPECT_FALSE(bag->GetNode().ActiveSelf());
    EXPECT_TRUE(events->Enabled());
    // Each id was made once, in drop order, and every item fell into the play area.
    ASSERT_EQ(board->items.size(), static_cast<size_t>(c.items));
    rt.RunFor(3.0);
    for (size_t i = 0; i < board->items.size(); ++i) {
        Item* item = board->items[i];
        EXPECT_EQ(item->Id(), board->createItemIds[i]);
        engine::Vector3 p = item->tr->Position();
        const engine::Rect& area = terrain->BorderRect;
        EXPECT_TRUE(std::abs(p.x) < area.width / 2 && std::abs(p.z - area.y) < area.height / 2 && p.y > 0 && p.y < 4)
            << "item " << i << " at " << p;
    }
    ItemManager::OnBagDropOut = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BagDropTest,
    ::testing::Values(
        DropCase{"24 items: the fifth shake finds nothing and sends the bag out", 24, {6, 12, 18, 24, 24}},
        DropCase{"26 items: the fifth shake drops two and sends the bag out", 26, {6, 12, 18, 24, 26}}),
    [](const auto& info) { return std::to_string(info.param.items) + "Items"; });

// A batch whose items the background creation has not made yet makes them itself; nothing is made
// twice, because the next item is always the one at the count of items that exist.
TEST_F(ItemSpawningTest, ABatchMakesTheItemsTheBackgroundCreationHasNotMadeYet) {
    Play();
    board->createItemIds = Triples(24);
    board->Create();
    EXPECT_EQ(board->items.size(), 1u); // one per frame, the first at once
    board->OnBagDropDown();             // a shake before the creation caught up
    EXPECT_EQ(board->createdCount, 6);
    EXPECT_GE(board->items.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(board->items[i]->GetNode().ActiveSelf()) << i;
    rt.RunUntil([&] { return board->items.size() == 24; }, 2.0);
    rt.RunFor(0.5);
    ASSERT_EQ(board->items.size(), 24u);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(board->items[i]->Id(), board->createItemIds[i]) << i;
    EXPECT_EQ(board->itemContent->ChildCount(), 24u);
}

TEST_F(ItemSpawningTest, TheBagFliesInWandersAlongABagPathAndFliesOut) {
    Play();
    board->createItemIds = Triples(6);
    board->Create();
    Bag* bag = board->bag.Get();
    ASSERT_NEAR(bag->trBagContent->Position().x, 8.7f, 1e-4f);
    rt.RunFor(Bag::MoveDuration + 0.02);
    // Over the play area, wandering and shaking.
    auto* mover = bag->pathMove.Get();
    ASSERT_NE(mover->pathInfo, nullptr);
    EXPECT_EQ(mover->pathInfo->name.substr(0, 7), "BagMove");
    EXPECT_TRUE(mover->loop);
    EXPECT_NEAR(mover->distanceRate, 1.0f, 1e-3f); // the target sits where the paths expect it
    rt.RunFrames(1);
    EXPECT_EQ(bag->bagAni->GetCurrentAnimatorStateInfo(0).name, "Shake");
    rt.RunFor(0.3);
    EXPECT_GT((bag->trBagContent->Position() - Bag::DropPos).Magnitude(), 0.01f);
    rt.RunUntil([&] { return !board->isDropping; }, 5.0);
    rt.RunFrames(1); // the trigger set by the last shake's event takes effect
    EXPECT_EQ(bag->bagAni->GetCurrentAnimatorStateInfo(0).name, "Normal");
    rt.RunFor(Bag::MoveDuration + 0.05);
    EXPECT_FALSE(bag->GetNode().ActiveSelf());
    EXPECT_EQ(bag->trBagContent->LocalPosition(), engine::Vector3{});
}

// Level 1: nine items in their places, no bag, the hand shows, input is free at once.
TEST_F(ItemSpawningTest, LevelOnePlacesTheTutorialItemsByHand) {
    PlayerData::CurLevel().SetValue(1);
    gc->GameStart();
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_FALSE(board->isDropping);
    EXPECT_FALSE(board->bag->GetNode().ActiveSelf());
    EXPECT_TRUE(terrain->GetNode().ActiveSelf());
    ASSERT_EQ(board->items.size(), 9u);
    for (size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(board->items[k]->Id(), board->guideIds[k]);
        engine::Vector3 place = board->guideContent->GetChild(k)->Position();
        EXPECT_NEAR((board->items[k]->tr->Position() - place).Magnitude(), 0, 1e-4f) << k;
    }
    EXPECT_TRUE(board->gaHand->ActiveSelf());
    rt.RunFor(1.0);
    TapAndLand(board->items[0]);
    EXPECT_EQ(TrayIds(), std::vector<int>{2});
    EXPECT_FALSE(board->gaHand->ActiveSelf());
}

TEST_F(ItemSpawningTest, ALevelStartDropsTheComposedIdsAndClearingEmptiesBoardAndTray) {
    PlayerData::CurLevel().SetValue(5);
    gc->GameStart();
    EXPECT_TRUE(board->isDropping);
    size_t count = board->createItemIds.size();
    ASSERT_GT(count, 0u);
    ASSERT_TRUE(rt.RunUntil([&] { return !board->isDropping; }, 30.0));
    rt.RunFor(2.0);
    EXPECT_EQ(board->items.size(), count);
    TapAndLand(board->items.front());
    gc->GameIdle(0);
    rt.RunFrames(1);
    EXPECT_TRUE(board->items.empty());
    EXPECT_TRUE(board->resultCells.empty());
    EXPECT_EQ(board->itemContent->ChildCount(), 0u);
    EXPECT_FALSE(terrain->GetNode().ActiveSelf());
}

// A 1080 x 1920 screen with 300 pixels above and 500 below: a play area 10.8 x 11.2 units centred at
// z = 1.0; the tray 251 pixels above the bottom edge.
TEST_F(ItemSpawningTest, InitialisingTheGameLaysOutAndHidesTheSceneAndHandsTheCameraToTheBoard) {
    EXPECT_EQ(board->mainCamera.Get(), engine::Camera::Main());
    EXPECT_FALSE(terrain->GetNode().ActiveSelf());
    EXPECT_FALSE(board->bag->GetNode().ActiveSelf());
    // 540 x 960 pixels: the UI's logical resolution is 1080 x 1920.
    EXPECT_NEAR(engine::Camera::Main()->orthographicSize, 9.6f, 1e-4f);
    EXPECT_EQ(terrain->BorderRect, engine::Rect(0, 1.0f, 10.8f, 11.2f));
}

TEST_F(ItemSpawningTest, TheTerrainLaysTheSceneOutForTheUIResolution) {
    struct Case {
        const char* name;
        float width, height, spaceTop, spaceMiddle;
        float w, h, z0, trayZ, orthoSize;
    };
    const Case cases[] = {
        {"1080 x 1920", 1080, 1920, 300, 500, 10.8f, 11.2f, 1.0f, -7.09f, 9.6f},
        {"1080 x 2340 (tall phone)", 1080, 2340, 300, 500, 10.8f, 15.4f, 1.0f, -9.19f, 11.7f},
        {"no spaces", 1000, 1000, 0, 0, 10.0f, 10.0f, 0.0f, -2.49f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terrain->spaceTop = c.spaceTop;
        terrain->spaceMiddle = c.spaceMiddle;
        terrain->Layout(c.width, c.height);
        EXPECT_FALSE(terrain->GetNode().ActiveSelf());
        EXPECT_NEAR(engine::Camera::Main()->orthographicSize, c.orthoSize, 1e-4f);
        EXPECT_EQ(terrain->BorderRect, engine::Rect(0, c.z0, c.w, c.h));
        auto near = [](engine::Vector3 a, engine::Vector3 b) { return (a - b).Magnitude() < 1e-4f; };
        EXPECT_TRUE(near(terrain->trPlane->LocalScale(), {c.w * 0.1f, 1, c.h * 0.1f}));
        EXPECT_NEAR(terrain->trPlane->LocalPosition().z, c.z0, 1e-4f);
        EXPECT_NEAR(terrain->trResult->LocalPosition().z, c.trayZ, 1e-4f);
        EXPECT_NEAR(terrain->trLeft->LocalScale().z, c.h, 1e-4f);
        EXPECT_TRUE(near(terrain->trLeft->LocalPosition(), {-c.w / 2, 0, c.z0}));
        EXPECT_TRUE(near(terrain->trRight->LocalPosition(), {c.w / 2, 0, c.z0}));
        EXPECT_NEAR(terrain->trBottom->LocalScale().x, c.w, 1e-4f);
        EXPECT_NEAR(terrain->trBottom->LocalPosition().z, c.z0 - c.h / 2 - 0.5f, 1e-4f);
        EXPECT_NEAR(terrain->trTop->LocalPosition().z, c.z0 + c.h / 2 + 0.5f, 1e-4f);
        EXPECT_TRUE(terrain->bg->receiveShadows);
    }
    EXPECT_EQ(terrain->trBottom->GetNode().Name(), "Bottom");
    EXPECT_EQ(terrain->resultContents.size(), 7u);
}

} // namespace
