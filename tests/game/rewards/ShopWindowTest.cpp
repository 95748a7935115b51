// The shop: coin purchases take the price only when it is there, free coins come with a video, and
// a shop opened for a prop from the game resumes it on closing.
#include "game/flow/GameController.h"
#include "game/persistence/PlayerData.h"
#include "game/rewards/ShopWindow.h"
#include "game/tables/TextKeys.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace {

// Runs the shop window against the player's stored coins and props. The table cases call a
// purchase handler on an open shop and compare what is stored afterwards, while the plain tests
// press the buttons, covering the rewarded video and what closing does to the game. A case sets
// its own coins and starts with no props, so the expected values are absolute.
struct PurchaseCase {
    const char* name;
    int coins;
    // A member pointer lets one test body run any of the three handlers, without going through the
    // buttons.
    void (ShopWindow::*buy)();
    // In the order remind, freeze, coins. Give all three values: a field left out would be read
    // from PlayerData while the cases are being built, before a test's SetUp.
    Props after; // none bought: the same as before
    bool bought;
    friend void PrintTo(const PurchaseCase& c, std::ostream* os) { *os << c.name; }
};

class ShopPurchaseTest : public RewardsTest, public ::testing::WithParamInterface<PurchaseCase> {};

TEST_P(ShopPurchaseTest, APurchaseTakesThePriceOnlyWhenItIsThere) {
    const PurchaseCase& c = GetParam();
    PlayerData::CoinCount().SetValue(c.coins);
    PlayerData::RemindCount().SetValue(0);
    PlayerData::FreezeCount().SetValue(0);
    auto* w = Open<ShopWindow>("ShopWindow");
    (w->*c.buy)();
    // Props{} reads the stored values at this moment, and no frame has run since the call, so a
    // purchase must be complete when its handler returns.
    EXPECT_EQ(Props{}, c.after);
    EXPECT_TRUE(TipShown(c.bought ? TextKeys::RewardGiven : TextKeys::NotEnoughCoins));
    EXPECT_TRUE(Shown("ShopWindow")) << "the shop stays open";
}

// A single prop costs 100 and the bundle of both 180. With 179 coins the bundle is refused and
// nothing is taken, yet one prop can still be bought, leaving 79.
INSTANTIATE_TEST_SUITE_P(
    Prices, ShopPurchaseTest,
    ::testing::Values(PurchaseCase{"RemindWithExactlyAHundred", 100, &ShopWindow::OnClickPurchaseRemind, {1, 0, 0}, true},
                      PurchaseCase{"RemindWithNinetyNine", 99, &ShopWindow::OnClickPurchaseRemind, {0, 0, 99}, false},
                      PurchaseCase{"FreezeWithTwoHundred", 200, &ShopWindow::OnClickPurchaseFreeze, {0, 1, 100}, true},
                      PurchaseCase{"BundleWith179", 179, &ShopWindow::OnClickPurchaseAll, {0, 0, 179}, false},
                      PurchaseCase{"SinglePropWith179", 179, &ShopWindow::OnClickPurchaseFreeze, {0, 1, 79}, true},
                      PurchaseCase{"BundleWith180", 180, &ShopWindow::OnClickPurchaseAll, {1, 1, 0}, true},
                      PurchaseCase{"NothingWithNoCoins", 0, &ShopWindow::OnClickPurchaseAll, {0, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ShopWindowTest : public RewardsTest {};

TEST_F(ShopWindowTest, TheFreeCoinsComeWithTheVideo) {
    ASSERT_TRUE(AdReady());
    // Read first because the starting balance is not set here; only the difference of 80 matters.
    const int coins = PlayerData::CoinCount().Value();
    auto* w = Open<ShopWindow>("ShopWindow");
    EXPECT_EQ(w->txtPriceAll->text, "180");
    EXPECT_EQ(w->txtVideoCoins->text, "x80");
    w->btnPurchaseCoin->Press();
    ASSERT_TRUE(RunUntil([&] { return PlayerData::CoinCount().Value() != coins; }));
    EXPECT_EQ(PlayerData::CoinCount().Value(), coins + 80);
    // Calls the reward callback a second time by hand: one video must pay once, however often it
    // is reported.
    AdController::OnUserRewarded(); // the same video reported again
    EXPECT_EQ(PlayerData::CoinCount().Value(), coins + 80);
}

TEST_F(ShopWindowTest, OpenedForAPropItResumesTheGameOnceThePropIsBought) {
    PlayerData::FreezeCount().SetValue(0);
    // Exactly the price of one freeze, so the purchase goes through before the shop is closed.
    PlayerData::CoinCount().SetValue(100);
    GameController::Instance()->GamePause();
    auto* w = Open<ShopWindow>("ShopWindow", UIFrameWork::WindowParameter(PropType::Freeze));
    EXPECT_EQ(w->propType, PropType::Freeze);
    w->btnPurchaseFreeze->Press();
    w->btnClose->Press();
    // Checked without running a frame, so the game resumes on the press itself and not when the
    // window has finished closing.
    EXPECT_EQ(GameController::Instance()->State, GameState::Gaming);
    EXPECT_EQ(engine::Time::TimeScale(), 1);
}

TEST_F(ShopWindowTest, OpenedFromTheMainScreenClosingLeavesTheGameAlone) {
    GameController::Instance()->State = GameState::Idle;
    auto* w = Open<ShopWindow>("ShopWindow");
    EXPECT_EQ(w->propType, PropType::Null);
    w->btnClose->Press();
    // Leaves time for the window to go away, and for a late change of the game state to show up in
    // the last check.
    rt.RunFrames(30);
    EXPECT_FALSE(Shown("ShopWindow"));
    EXPECT_EQ(GameController::Instance()->State, GameState::Idle);
}

} // namespace
