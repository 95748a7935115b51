// The hint: which items it sends, how it spends a Remind, and how it copes with the player and the
// level going on meanwhile.
#include "tests/game/board/BoardFixture.h"

#include "game/persistence/PlayerData.h"

#include <algorithm>
#include <set>

namespace {

class ItemRemindTest : public BoardTest {
public:
    // The tray holds `tray` (tapped in that order) and the board `board` more; returns the board's
    // items.
    std::vector<Item*> Arrange(const std::vector<int>& tray, const std::vector<int>& rest) {
        Play();
        std::vector<int> ids = tray;
        ids.insert(ids.end(), rest.begin(), rest.end());
        auto row = SpawnRow(ids);
        for (size_t i = 0; i < tray.size(); ++i)
            TapAndLand(row[i]);
        return {row.begin() + static_cast<long>(tray.size()), row.end()};
    }
    // Asks for a hint and runs until it is over, noting the kind of every item that entered the
    // tray and the frame it did.
    std::vector<std::pair<int, uint64_t>> Hint() {
        std::vector<std::pair<int, uint64_t>> sent;
        std::set<Item*> seen(board->resultCells.begin(), board->resultCells.end());
        auto note = [&] {
            for (Item* c : board->resultCells)
                if (seen.insert(c).second)
                    sent.push_back({c->Id(), engine::Time::FrameCount()});
        };
        board->Remind();
        note();
        for (int f = 0; f < 120 && board->isRemindingCellMoving; ++f) {
            rt.RunFrames(1);
            note();
        }
        rt.RunFor(0.5);
        return sent;
    }
};

struct HintCase {
    const char* name;
    std::vector<int> tray, rest;
    std::vector<int> sent; // ids in the order they are sent
    std::vector<int> trayAfter;
    friend void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }
};

class HintCaseTest : public ItemRemindTest, public ::testing::WithParamInterface<HintCase> {};

TEST_P(HintCaseTest, TheHintCompletesTheTripleOfTheLeftmostTrayItems) {
    const HintCase& c = GetParam();
    Arrange(c.tray, c.rest);
    int reminds = PlayerData::RemindCount().Value();
    auto sent = Hint();
    EXPECT_EQ(PlayerData::RemindCount().Value(), reminds - 1);
    std::vector<int> sentIds;
    for (auto& [id, frame] : sent)
        sentIds.push_back(id);
    EXPECT_EQ(sentIds, c.sent);
    EXPECT_FALSE(board->isRemindingCellMoving);
    EXPECT_EQ(TrayIds(), c.trayAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Trays, HintCaseTest,
    ::testing::Values(
        HintCase{"ThreeKinds", {A, B, K}, {A, A, B, B, K, K}, {A, A}, {B, K}},
        HintCase{"APair", {A, A, B}, {A, B, B}, {A}, {B}},
        HintCase{"SixItemsTheFirstPairInSlotOrder", {A, A, B, B, K, D}, {A, B, K, K, D, D}, {A}, {B, B, K, D}}),
    [](const auto& info) { return std::string(info.param.name); });

// With an empty tray a whole triple of one kind flies in, a tenth of a second apart.
TEST_F(ItemRemindTest, WithAnEmptyTrayAWholeTripleFliesInAndIsRemoved) {
    Arrange({}, {A, B, A, B, A, B, K});
    auto sent = Hint();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, sent[1].first);
    EXPECT_EQ(sent[0].first, sent[2].first);
    EXPECT_NE(sent[0].first, K);                    // K has no triple on the board
    EXPECT_EQ(sent[1].second - sent[0].second, 6u); // 0.1 s at 60 frames per second
    EXPECT_EQ(sent[2].second - sent[1].second, 6u);
    EXPECT_TRUE(board->resultCells.empty()); // removed together
}

TEST_F(ItemRemindTest, ASecondPressWhileTheHintRunsCostsNothing) {
    Arrange({A, B, K}, {A, A, B, B, K, K});
    int reminds = PlayerData::RemindCount().Value();
    board->Remind();
    EXPECT_TRUE(board->isRemindingCellMoving);
    rt.RunFrames(2);
    board->Remind();
    EXPECT_EQ(PlayerData::RemindCount().Value(), reminds - 1);
    rt.RunFor(1.0);
    EXPECT_EQ(TrayIds(), (std::vector<int>{B, K}));
}

TEST_F(ItemRemindTest, AHintWithNothingToDoCostsNothing) {
    struct Case {
        const char* name;
        std::vector<int> tray, rest;
    };
    const Case cases[] = {
        {"empty board", {A}, {}},
        {"six unpaired in the tray", {A, B, K, D, 5, 6}, {A, A, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearItems();
        Arrange(c.tray, c.rest);
        int reminds = PlayerData::RemindCount().Value();
        board->Remind();
        EXPECT_FALSE(board->isRemindingCellMoving);
        EXPECT_EQ(PlayerData::RemindCount().Value(), reminds);
    }
}

// Leaving the level while hinted items are on their way must not keep Remind refused afterwards.
TEST_F(ItemRemindTest, LeavingTheLevelDuringAHintEndsItAndRemindWorksInTheNextLevel) {
    Arrange({A, B, K}, {A, A, B, B, K, K});
    board->Remind(); // the first A is sent at once, the second after 0.1 s
    rt.RunFrames(2);
    gc->GameIdle(0);
    EXPECT_FALSE(board->isRemindingCellMoving);
    rt.RunFor(0.5); // nothing more is sent into the cleared tray
    EXPECT_TRUE(board->resultCells.empty());
    EXPECT_TRUE(board->items.empty());

    Arrange({A}, {A, A});
    int reminds = PlayerData::RemindCount().Value();
    EXPECT_EQ(Hint().size(), 2u);
    EXPECT_EQ(PlayerData::RemindCount().Value(), reminds - 1);
    EXPECT_TRUE(board->resultCells.empty());
}

// The player taps the item the hint would send next, during the wait: it goes once, the hint skips
// it, and the hint is over when it would have landed.
TEST_F(ItemRemindTest, AnItemTappedDuringTheHintIsNotSentTwice) {
    Arrange({A, B, K}, {A, A, B, B, K, K});
    board->Remind();
    ASSERT_EQ(TrayIds(), (std::vector<int>{A, A, B, K}));
    Item* next = nullptr;
    for (Item* item : board->items)
        if (item->Id() == A)
            next = item;
    ASSERT_NE(next, nullptr);
    Tap(next); // two frames, inside the 0.1 s wait
    EXPECT_TRUE(InTray(next));
    rt.RunFrames(5); // the wait is over: the hint's turn for that item has come and gone
    EXPECT_EQ(TrayIds(), (std::vector<int>{A, A, A, B, K}));
    std::vector<Item*> cells(board->resultCells.begin(), board->resultCells.end());
    EXPECT_EQ(std::set<Item*>(cells.begin(), cells.end()).size(), cells.size());
    rt.RunFor(0.6);
    EXPECT_EQ(TrayIds(), (std::vector<int>{B, K}));
    EXPECT_FALSE(board->isRemindingCellMoving);
    // Remind works again.
    int reminds = PlayerData::RemindCount().Value();
    board->Remind();
    EXPECT_EQ(PlayerData::RemindCount().Value(), reminds - 1);
}

} // namespace

TEST_F(ItemRemindTest, AHintRunningAtATimeOutSendsNothingMore) {
    Arrange({}, {A, A, A, B, B, K});
    board->Remind();
    ASSERT_EQ(board->resultCells.size(), 1u) << "the first hinted item is on its way";
    gc->TimeOut();
    rt.RunFor(1);
    EXPECT_EQ(board->resultCells.size(), 1u) << "the ended level takes no more items";
    EXPECT_FALSE(board->isRemindingCellMoving);
}
