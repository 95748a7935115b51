// The tray and the removal of triples, driven through the scripted pointer.
#include "tests/game/board/BoardFixture.h"

#include "game/board/Boom.h"

#include "game/flow/GameConfig.h"
#include "game/platform/AdController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"

#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"

namespace {

using ItemManagerTest = BoardTest;

TEST_F(ItemManagerTest, ATapActsInTheFrameThePointerIsReleased) {
    Play();
    Item* item = SpawnRow({A})[0];
    Press(item);
    // Held: the item under the finger is selected and grows, nothing more.
    EXPECT_EQ(board->selectedItem.Get(), item);
    EXPECT_EQ(item->State, Item::ItemState::Idle);
    EXPECT_TRUE(board->resultCells.empty());
    rt.RunFrames(3); // still held
    EXPECT_TRUE(board->resultCells.empty());
    rt.InjectPointerUp(ScreenOf(item));
    rt.RunFrames(1);
    // The release frame itself sent it on its way into slot 0.
    EXPECT_EQ(board->selectedItem.Get(), nullptr);
    EXPECT_TRUE(InTray(item));
    EXPECT_EQ(item->State, Item::ItemState::Placing);
    EXPECT_TRUE(item->IsMoving());
    EXPECT_TRUE(board->items.empty());
    rt.RunFor(0.5);
    EXPECT_EQ(item->State, Item::ItemState::Placed);
    EXPECT_EQ(item->tr->Parent(), terrain->resultContents[0].Get());
}

TEST_F(ItemManagerTest, SlidingTheFingerMovesTheSelectionAndEmptyFloorUnselects) {
    Play();
    auto row = SpawnRow({A, B});
    Press(row[0]);
    EXPECT_EQ(board->selectedItem.Get(), row[0]);
    rt.InjectPointerMove(ScreenOf(row[1]));
    rt.RunFrames(1);
    EXPECT_EQ(board->selectedItem.Get(), row[1]);
    rt.RunFor(0.3);
    EXPECT_NEAR(row[0]->tr->LocalScale().x, 1.0f, 1e-3f); // the first one shrank back
    rt.InjectPointerMove({270, 40});                      // below the tray: nothing there
    rt.RunFrames(1);
    EXPECT_EQ(board->selectedItem.Get(), nullptr);
    rt.InjectPointerUp({270, 40});
    rt.RunFrames(1);
    EXPECT_TRUE(board->resultCells.empty());
}

TEST_F(ItemManagerTest, NoTapCountsUnlessTheLevelRunsUncovered) {
    struct Case {
        const char* name;
        std::function<void(ItemManagerTest&)> arrange;
    };
    const Case cases[] = {
        {"paused", [](ItemManagerTest& t) { t.gc->State = GameState::Pausing; }},
        {"popup over the game", [](ItemManagerTest& t) { t.gc->isGameWindowCover = true; }},
        {"bag dropping", [](ItemManagerTest& t) { t.board->isDropping = true; }},
    };
    Play();
    Item* item = SpawnRow({A})[0];
    for (const Case& c : cases) {
        gc->State = GameState::Gaming;
        gc->isGameWindowCover = false;
        board->isDropping = false;
        c.arrange(*this);
        Tap(item);
        EXPECT_TRUE(board->resultCells.empty()) << c.name;
        EXPECT_EQ(board->selectedItem.Get(), nullptr) << c.name;
    }
}

// Items of one kind stand together: the newcomer goes after the last of its kind, else at the end.
TEST_F(ItemManagerTest, TheTrayKeepsKindsTogether) {
    struct Case {
        const char* name;
        std::vector<int> before;
        int tapped;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"new kind at the end", {A, B}, K, {A, B, K}},
        {"next to its kind", {A, B}, A, {A, A, B}},
        {"after the last of its kind", {A, A, B, K}, B, {A, A, B, B, K}},
        {"empty tray", {}, D, {D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearItems();
        Play();
        std::vector<int> ids = c.before;
        ids.push_back(c.tapped);
        auto row = SpawnRow(ids);
        for (size_t i = 0; i < c.before.size(); ++i)
            TapAndLand(row[i]);
        TapAndLand(row.back());
        EXPECT_EQ(TrayIds(), c.after);
        for (size_t i = 0; i < board->resultCells.size(); ++i) {
            Item* cell = *std::next(board->resultCells.begin(), static_cast<long>(i));
            EXPECT_EQ(cell->tr->Parent(), terrain->resultContents[i].Get()) << "slot " << i;
        }
    }
}

// Tray A B, tap another A: B slides one slot at speed 30 while the new A flies in at speed 50.
TEST_F(ItemManagerTest, ANewcomerFliesAtFiftyWhileItsNeighboursSlideAtThirty) {
    Play();
    auto row = SpawnRow({A, B, A});
    TapAndLand(row[0]);
    TapAndLand(row[1]);
    Item* slid = row[1];
    Item* newcomer = row[2];
    float slide = (terrain->resultContents[2]->Position() - terrain->resultContents[1]->Position()).Magnitude();
    float flight =
        (newcomer->tr->Position() - (terrain->resultContents[1]->Position() + engine::Vector3{0, 0.4f, 0})).Magnitude();
    Tap(newcomer);
    EXPECT_EQ(TrayIds(), (std::vector<int>{A, A, B}));
    EXPECT_EQ(slid->tr->Parent(), terrain->resultContents[2].Get());
    EXPECT_EQ(slid->State, Item::ItemState::Placed); // a slide keeps the state
    // Frame counts at 60 per second: each move ends on the first frame past distance / speed.
    int slideFrames = 0, flightFrames = 0;
    for (int f = 1; f <= 120 && (slid->IsMoving() || newcomer->IsMoving()); ++f) {
        rt.RunFrames(1);
        if (!slideFrames && !slid->IsMoving())
            slideFrames = f;
        if (!flightFrames && !newcomer->IsMoving())
            flightFrames = f;
    }
    EXPECT_NEAR(slideFrames / 60.0, slide / GameConfig::adjustResultSpeed(), 1.5 / 60);
    EXPECT_NEAR(flightFrames / 60.0, flight / GameConfig::moveToResultSpeed(), 1.5 / 60);
    EXPECT_EQ(newcomer->tr->Parent(), terrain->resultContents[1].Get());
}

// Tray A A B, tap A: the third A lands in slot 2 and starts the squeeze; B waits in slot 3 until
// the squeeze has ended, then slides to slot 0.
TEST_F(ItemManagerTest, ThreeAlikeAreSqueezedOutAndTheRestMovesUp) {
    Play();
    RecordingGameWindow* screen = InstallGameWindow();
    auto row = SpawnRow({A, A, B, A, K});
    TapAndLand(row[0]);
    TapAndLand(row[1]);
    TapAndLand(row[2]);
    engine::Ref<engine::Node> third(&row[3]->GetNode());
    Tap(row[3]);
    EXPECT_EQ(TrayIds(), (std::vector<int>{A, A, A, B}));
    rt.RunUntil([&] { return board->resultCells.size() == 1; }, 1.0);
    EXPECT_EQ(TrayIds(), (std::vector<int>{B}));
    EXPECT_EQ(row[2]->tr->Parent(), terrain->resultContents[3].Get()); // not yet moved up
    EXPECT_EQ(row[3]->itemRigidbody, nullptr);                         // physics released
    rt.RunFor(GameConfig::offsetXTime() + GameConfig::resetXTime() + 0.05);
    EXPECT_FALSE(third); // the three are gone
    EXPECT_EQ(row[2]->tr->Parent(), terrain->resultContents[0].Get());
    EXPECT_EQ(screen->starIndices, std::vector<int>{1}); // the middle item's slot
    EXPECT_EQ(screen->wins, 0);                          // K is still on the board
    EXPECT_EQ(board->totalRemoveGroupCount, 1);
    // The burst plays where the triple was and removes itself.
    engine::Node* slot1 = &terrain->resultContents[1]->Parent()->GetNode();
    ASSERT_EQ(slot1->ChildCount(), 2u);
    EXPECT_NE(slot1->Child(1)->GetComponent<Boom>(), nullptr);
    rt.RunFor(0.5);
    EXPECT_EQ(slot1->ChildCount(), 1u);
    // The star lands on the counter later; only then does the count grow.
    EXPECT_EQ(gc->starCount, 0);
    screen->stars[0]();
    EXPECT_EQ(gc->starCount, 1);
}

TEST_F(ItemManagerTest, TheLastTripleWinsOnlyWithAnEmptyBoard) {
    struct Case {
        const char* name;
        std::vector<int> ids; // the first three are tapped
        int wins;
    };
    const Case cases[] = {{"board empty", {A, A, A}, 1}, {"one item left", {A, A, A, B}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearItems();
        Play();
        RecordingGameWindow* screen = InstallGameWindow();
        auto row = SpawnRow(c.ids);
        for (int i = 0; i < 3; ++i)
            TapAndLand(row[static_cast<size_t>(i)]);
        rt.RunFor(0.5);
        EXPECT_EQ(screen->wins, c.wins);
        EXPECT_EQ(screen->stars.size(), 1u);
        UIFrameWork::UIManager::Instance()->allWindows.erase("GameWindow");
        engine::Destroy(&screen->GetNode());
        rt.RunFrames(1);
    }
}

// Without the in-game screen the window manager reports its missing window; the triple still goes.
TEST_F(ItemManagerTest, WithoutTheInGameScreenTheTripleStillLeaves) {
    Play();
    auto row = SpawnRow({A, A, A});
    for (Item* item : row)
        TapAndLand(item);
    rt.RunFor(0.5);
    EXPECT_TRUE(board->resultCells.empty());
    EXPECT_TRUE(log.HasError("UIManager::GetWindow(): the window bundle has no window \"GameWindow\""));
    EXPECT_EQ(gc->State, GameState::Gaming);
}

// With six in the tray a seventh is taken; while it flies the tray counts seven, a further tap only
// unselects, and the full tray is judged when the seventh lands.
TEST_F(ItemManagerTest, AFullTrayIsJudgedWhenTheSeventhItemLands) {
    Play();
    auto row = SpawnRow({A, B, K, D, E, F, G, A});
    for (int i = 0; i < 6; ++i)
        TapAndLand(row[static_cast<size_t>(i)]);
    ASSERT_EQ(board->resultCells.size(), 6u);
    Tap(row[6]);
    EXPECT_EQ(board->resultCells.size(), 7u);
    EXPECT_TRUE(row[6]->IsMoving());
    EXPECT_EQ(gc->State, GameState::Gaming);
    Tap(row[7]); // the tray is full: only unselected
    EXPECT_EQ(board->resultCells.size(), 7u);
    EXPECT_EQ(row[7]->State, Item::ItemState::Idle);
    EXPECT_EQ(board->selectedItem.Get(), nullptr);
    rt.RunUntil([&] { return !row[6]->IsMoving(); }, 1.0);
    EXPECT_EQ(gc->State, GameState::Clearing); // BoxOut
    EXPECT_TRUE(log.HasError("\"BoxOutWindow\""));
}

TEST_F(ItemManagerTest, SevenWithATripleAmongThemIsNoFullTray) {
    Play();
    auto row = SpawnRow({A, B, K, D, E, A, A});
    for (Item* item : row)
        TapAndLand(item);
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_EQ(TrayIds(), (std::vector<int>{B, K, D, E}));
}

TEST_F(ItemManagerTest, CanRemoveSaysWhetherOneMoreTripleFits) {
    struct Case {
        const char* name;
        std::vector<int> tray;
        bool canRemove;
    };
    const Case cases[] = {
        {"five different", {A, B, K, D, E}, true},
        {"six without a pair", {A, B, K, D, E, F}, false},
        {"six with a pair", {A, A, B, K, D, E}, true},
        {"seven", {A, B, K, D, E, F, G}, false},
    };
    for (const Case& c : cases) {
        board->resultCells.clear();
        std::vector<Item*> made;
        for (int id : c.tray) {
            made.push_back(Spawn(id, 0, 0));
            board->items.pop_back();
            board->resultCells.push_back(made.back());
        }
        EXPECT_EQ(board->CanRemove(), c.canRemove) << c.name;
        for (Item* item : made)
            item->Release();
        board->resultCells.clear();
    }
}

// After a continue with a cleared tray, the former tray items fly back up into the play area and
// can be tapped while they fly.
TEST_F(ItemManagerTest, ThrownBackItemsCanBeTappedInFlight) {
    Play();
    auto row = SpawnRow({A, B, K, D, E, F, G});
    for (Item* item : row)
        TapAndLand(item);
    ASSERT_EQ(gc->State, GameState::Clearing);
    gc->ContinueGameByClearBox();
    EXPECT_EQ(gc->State, GameState::Gaming);
    EXPECT_TRUE(board->resultCells.empty());
    EXPECT_EQ(board->items.size(), 7u);
    for (Item* item : row)
        EXPECT_EQ(item->State, Item::ItemState::ThrowBack);
    rt.RunFrames(4);
    Item* flying = row[3];
    ASSERT_EQ(flying->State, Item::ItemState::ThrowBack);
    Tap(flying);
    EXPECT_TRUE(InTray(flying));
    EXPECT_EQ(flying->State, Item::ItemState::Placing);
    rt.RunFor(2.0);
    EXPECT_EQ(flying->State, Item::ItemState::Placed);
    // The others passed the lower wall and lie in the play area again.
    for (Item* item : row)
        if (item != flying) {
            EXPECT_EQ(item->State, Item::ItemState::Idle);
            EXPECT_GT(item->tr->Position().z, terrain->trBottom->Position().z);
        }
}

// The interstitial after every fortieth triple counts triples since the app started, across levels.
TEST_F(ItemManagerTest, EveryFortiethTripleSinceStartShowsTheAdAcrossLevels) {
    engine::host::HostTransport::Reset();
    auto host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
    host->SetResult("isInterstitialAdReady", true);
    PlatformController::Init();
    auto removeOneTriple = [&] {
        board->ClearItems(); // a new level: the count carries on
        Play();
        for (Item* item : SpawnRow({A, A, A, B}))
            if (item->Id() == A)
                TapAndLand(item);
        rt.RunFor(0.5);
    };
    board->totalRemoveGroupCount = 38;
    removeOneTriple();
    EXPECT_EQ(host->CallsTo("showInterstitialAd"), 0);
    removeOneTriple();
    EXPECT_EQ(board->totalRemoveGroupCount, 40);
    EXPECT_EQ(host->CallsTo("showInterstitialAd"), 1);
    EXPECT_EQ(AdController::watchInterstitialReason, "remve_40");
    board->totalRemoveGroupCount = 79;
    removeOneTriple();
    EXPECT_EQ(host->CallsTo("showInterstitialAd"), 2);
    engine::host::HostTransport::Reset();
    PlatformController::Reset();
    AdController::Reset();
}

} // namespace

// The ends of a level that can meet in one moment: each ends the level once.
TEST_F(ItemManagerTest, TheClockRunningOutWhileTheSeventhItemFliesEndsTheLevelOnce) {
    Play();
    auto row = SpawnRow({A, B, K, D, E, F, G, A});
    for (int i = 0; i < 6; ++i)
        TapAndLand(row[static_cast<size_t>(i)]);
    Tap(row[6]);
    ASSERT_TRUE(row[6]->IsMoving());
    gc->TimeOut(); // the level's clock reaches 0 meanwhile
    EXPECT_TRUE(log.HasError("\"TimeOutWindow\""));
    rt.RunUntil([&] { return !row[6]->IsMoving(); }, 1.0);
    EXPECT_EQ(gc->State, GameState::Clearing);
    EXPECT_FALSE(log.HasError("\"BoxOutWindow\"")) << "the full tray does not open a second lost-level screen";
}

TEST_F(ItemManagerTest, TwoTriplesClosingInOneSqueezeWinOnce) {
    Play();
    RecordingGameWindow* screen = InstallGameWindow();
    auto row = SpawnRow({A, A, B, B, A, B});
    for (int i = 0; i < 4; ++i)
        TapAndLand(row[static_cast<size_t>(i)]);
    Tap(row[4]);
    rt.RunFrames(1);
    Tap(row[5]); // both last items fly at once: their triples close together
    rt.RunFor(1.5);
    EXPECT_TRUE(board->resultCells.empty());
    EXPECT_EQ(screen->stars.size(), 2u);
    EXPECT_EQ(screen->wins, 1) << "one win sequence";
}
