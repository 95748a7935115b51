// The lucky wheel against the real server: the spin lands where the server said and pays what it
// said, once, as its prize icons reach their counter; a video closed early spins nothing; a missing
// pending reward is asked for again.
#include "game/rewards/WheelWindow.h"
#include "engine/ui/Image.h"
#include "game/board/ExplodeOutAndFlyEffect.h"
#include "game/rewards/Wheel.h"
#include "game/rewards/WheelSectorArt.h"
#include "game/tables/TextKeys.h"
#include "tests/game/rewards/RewardsFixture.h"
#include "trayfall/WheelSectors.h"

#include <cmath>

namespace {

float Wrapped(float degrees) {
    // fmod keeps the sign of its input, so a negative angle needs one more turn: -90 stays -90 and
    // becomes 270, while 725 becomes 5. Angles that differ by whole turns then compare as equal.
    float z = std::fmod(degrees, 360.0f);
    return z < 0 ? z + 360.0f : z;
}

class WheelWindowTest : public RewardsTest {
protected:
    void SetUp() override {
        RewardsTest::SetUp();
        // The sign-in comes before the window because it brings the pending reward and the spin
        // count that the wheel works with. The ad is awaited last, so a test can press the video
        // button at once.
        SignIn();
        window = Open<WheelWindow>("WheelWindow");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(AdReady());
    }
    // The sector label nearest the pointer (straight up from the disc's centre).
    int SectorUnderPointer() {
        // The pointer stands above the disc, so the label with the greatest height over the centre
        // is the one under it. Its place in Labels() is the sector's index, which lets the tests
        // compare the picture with the server's answer. Without labels the result is -1.
        auto* art = window->wheel->GetComponent<WheelSectorArt>();
        engine::Vector3 centre = window->wheel->wheelContent->Position();
        int best = -1;
        float bestY = -1e9f;
        for (size_t i = 0; i < art->Labels().size(); ++i) {
            float y = art->Labels()[i]->GetTransform().Position().y - centre.y;
            if (y > bestY) {
                bestY = y;
                best = static_cast<int>(i);
            }
        }
        return best;
    }
    // The prize's flight in progress: the copy of a group template beside the templates.
    ExplodeOutAndFlyGroup* Flight() {
        // Running flights and the group templates are children of the same node, so a child counts
        // as a flight if it is not one of the templates.
        engine::Node& effect = window->explodeOutAndFlyEffect->GetNode();
        for (size_t i = 0; i < effect.ChildCount(); ++i) {
            engine::Node* child = effect.Child(i);
            bool isTemplate = false;
            for (const auto& g : window->explodeOutAndFlyEffect->groups)
                isTemplate = isTemplate || &g->GetNode() == child;
            // A flight that has finished but is not yet removed is passed over, so the tests can
            // wait for nullptr as the sign that the icons have landed.
            if (!isTemplate && !child->IsDestroying())
                return child->GetComponent<ExplodeOutAndFlyGroup>();
        }
        return nullptr;
    }
    // Spins once and runs until the disc has stopped.
    void SpinToTheEnd() {
        window->btnWatchVideo->Press();
        // The start has to be awaited first. The disc still stands right after the press, while
        // the video plays and the claim runs, so waiting just for "not rotating" would end at
        // once.
        ASSERT_TRUE(RunUntil([&] { return window->wheel->IsRotating(); }))
            << "the video, then the claim, then the spin";
        ASSERT_TRUE(RunUntil([&] { return !window->wheel->IsRotating(); }));
    }
    // Counts this account's wheel payouts on the server. The claim books there before the disc
    // turns, while the client's values follow when the icons land.
    int64_t WheelBookings() {
        return Count("SELECT COUNT(*) FROM ledger WHERE reason = 'wheel' AND account_id = " + UserInfo::UserId());
    }
    WheelWindow* window = nullptr;
};

TEST_F(WheelWindowTest, ASpinLandsOnTheServersSectorAndPaysItsAmountOnce) {
    ASSERT_TRUE(UserInfo::wheelRewardInfo);
    // A copy, because the claim's answer replaces the pending reward with the next one and the
    // test still needs the one that was spun.
    const UserInfo::WheelRewardInfo pending = *UserInfo::wheelRewardInfo;
    const int32_t usd = UserInfo::Usd, strength = UserInfo::Strength;
    // Changed on the client alone. The spin takes it from 1 to 0, which gives the " 0/10" below
    // and, at the end, the mask and the disabled button.
    UserInfo::DailyADSpin = 1; // the client's own count: this is the last spin of the day
    window->RefreshDisplay();

    window->btnWatchVideo->Press();
    ASSERT_TRUE(RunUntil([&] { return window->wheel->IsRotating(); })) << "the video, then the claim, then the spin";
    EXPECT_EQ(window->txtLeftCount->Suffix(), " 0/10");
    EXPECT_FALSE(UIFrameWork::UIManager::Instance()->EventSystem()->Enabled()) << "no input while it spins";
    EXPECT_EQ(window->rewardInfo, pending) << "the spin is the reward the server had chosen";
    ASSERT_TRUE(RunUntil([&] { return !window->wheel->IsRotating(); }));
    // The disc's stop is not yet the payment: the balances checked below move when the last icon
    // lands, so the test waits for the flight to be gone.
    ASSERT_TRUE(RunUntil([&] { return Flight() == nullptr; })) << "the prize icons land";

    // The disc has 8 sectors. Both angles are wrapped so that the full turns of the spin play no
    // part in the comparison.
    EXPECT_FLOAT_EQ(Wrapped(window->wheel->DiscAngle()), Wrapped(window->wheel->SectorAngle(pending.Index, 8)));
    EXPECT_EQ(SectorUnderPointer(), pending.Index) << "the art under the pointer is the server's sector";
    auto* art = window->wheel->GetComponent<WheelSectorArt>();
    for (const auto& label : art->Labels())
        EXPECT_NEAR(Wrapped(label->GetTransform().EulerAngles().z), 0, 0.01f)
            << label->Name() << " reads upright where the disc stopped";
    // The reward's index must name the same prize in the shared sector table, or the wheel would
    // show one prize and pay another.
    const auto& sector = ContentTables::WheelSectors[static_cast<size_t>(pending.Index)];
    EXPECT_EQ(pending.Type, sector.type);
    EXPECT_EQ(pending.Amount, sector.amount);
    // Type 2 pays cash and type 4 pays strength. The balance that was not won must stay as it was,
    // hence the 0.
    EXPECT_EQ(UserInfo::Usd - usd, pending.Type == 2 ? pending.Amount : 0);
    EXPECT_EQ(UserInfo::Strength - strength, pending.Type == 4 ? pending.Amount : 0);
    EXPECT_EQ(WheelBookings(), 1);
    // The strength ledger already holds 5 before the spin, while the cash ledger is empty. A prize
    // of 3 strength therefore sums to 8, a prize of 3 cents to 3.
    EXPECT_EQ(server->LedgerSum(AccountId(), pending.Type == 2 ? "usd" : "strength"),
              (pending.Type == 2 ? 0 : 5) + pending.Amount);
    ASSERT_TRUE(UserInfo::wheelRewardInfo);
    EXPECT_NE(UserInfo::wheelRewardInfo->Id, pending.Id) << "the next pending reward has arrived";
    EXPECT_TRUE(UIFrameWork::UIManager::Instance()->EventSystem()->Enabled());
    EXPECT_TRUE(window->gaMask->ActiveSelf());
    EXPECT_FALSE(window->btnWatchVideo->Interactable());

    // Nothing more is paid, however long the window stays open, nor when the host reports the
    // same video's reward again.
    int32_t paidUsd = UserInfo::Usd, paidStrength = UserInfo::Strength;
    // Repeats the host's report for a video that was already used. The frames after it give a
    // wrong second claim time to show up.
    AdController::OnUserRewarded();
    rt.RunFrames(120);
    EXPECT_FALSE(Shown("NetLoadingWindow")) << "no second claim";
    EXPECT_EQ(WheelBookings(), 1);
    EXPECT_EQ(UserInfo::Usd, paidUsd);
    EXPECT_EQ(UserInfo::Strength, paidStrength);
    window->btnWatchVideo->Press();
    EXPECT_FALSE(window->wheel->IsRotating());
}

// The prize flies: one icon per unit bursts out of the wheel and flies to the prize's counter, which
// pulses as each lands; the account value moves once, by the whole amount, in the frame the last
// icon lands, and never while icons are still under way.
TEST_F(WheelWindowTest, ThePrizeIsAddedOnceWhenItsLastIconArrives) {
    ASSERT_TRUE(UserInfo::wheelRewardInfo);
    const UserInfo::WheelRewardInfo pending = *UserInfo::wheelRewardInfo;
    // The rest of the test treats whatever is not cash as strength, so other types have to stop
    // here.
    ASSERT_TRUE(pending.Type == 2 || pending.Type == 4);
    const bool cash = pending.Type == 2;
    // References, so they follow the account's live values frame by frame; the two values before
    // the spin are copies.
    int32_t& paid = cash ? UserInfo::Usd : UserInfo::Strength;
    int32_t& other = cash ? UserInfo::Strength : UserInfo::Usd;
    const int32_t before = paid, otherBefore = other;
    engine::RectTransform* counter = cash ? window->trDiamond.Get() : window->trStrength.Get();
    engine::Text* counterText = cash ? window->txtCash.Get() : window->txtStrength.Get();
    const std::string shownBefore = counterText->text;

    SpinToTheEnd();
    ExplodeOutAndFlyGroup* flight = Flight();
    ASSERT_NE(flight, nullptr) << "the disc has stopped and the icons are out";
    // Turns false once the node is destroyed, which the raw flight pointer cannot show. The loop
    // below reads flight only while this reference holds.
    engine::Ref<engine::Node> flightNode(&flight->GetNode());
    EXPECT_EQ(flight->trTarget.Get(), counter) << "the icons fly to the prize's own counter";
    // Group 0 belongs to cash and group 1 to strength. The flying copy must carry the same sprite
    // as its group's template.
    auto& group = *window->explodeOutAndFlyEffect->groups[cash ? 0 : 1];
    EXPECT_EQ(flight->objTemplate->GetComponent<engine::Image>()->sprite,
              group.objTemplate->GetComponent<engine::Image>()->sprite);
    EXPECT_TRUE(UIFrameWork::UIManager::Instance()->EventSystem()->Enabled()) << "input is back as the icons fly";
    EXPECT_EQ(paid, before) << "nothing is added as the disc stops";

    int changes = 0, landed = 0, mostIcons = 0;
    int previousFlying = flight->flyingCount;
    float biggestPulse = 1;
    engine::Vector3 start = window->explodeOutAndFlyEffect->GetTransform().Position();
    float farthest = 0;
    int32_t last = paid;
    // An upper limit of 480 frames, about 8 seconds at 60 a second, so a flight that does not end
    // fails the checks after the loop instead of hanging the test.
    for (int f = 0; f < 60 * 8 && flightNode; ++f) {
        // Read before the frame, because the group may be gone after it. Whatever was still flying
        // then counts as landed in that frame.
        int stillFlying = flight->flyingCount;
        rt.RunFrames(1);
        if (flightNode) {
            // The drops add up to the count at the start. With 3 icons, falling to 2 and then 1
            // gives 2, and the frame that removes the group adds the last 1.
            landed += previousFlying - flight->flyingCount;
            previousFlying = flight->flyingCount;
            int icons = 0;
            for (size_t i = 0; i < flightNode->ChildCount(); ++i) {
                engine::Node* icon = flightNode->Child(i);
                // The template is a child of the flight as well and must not be counted as an
                // icon.
                if (icon->ActiveSelf() && icon != &flight->objTemplate->GetNode()) {
                    ++icons;
                    farthest = std::max(farthest, (icon->GetTransform().Position() - start).Magnitude());
                }
            }
            mostIcons = std::max(mostIcons, icons);
        } else {
            landed += stillFlying;
        }
        biggestPulse = std::max(biggestPulse, counter->LocalScale().x);
        // Compares with the previous frame, not with the start, so paying in parts would show as
        // several changes. The flight must already be gone in the very frame the value moves.
        if (paid != last) {
            ++changes;
            EXPECT_EQ(paid - last, pending.Amount) << "the whole amount at once";
            EXPECT_FALSE(flightNode) << "paid only when the last icon has landed";
            EXPECT_EQ(landed, pending.Amount);
            last = paid;
        }
        EXPECT_TRUE(changes > 0 || paid == before) << "frame " << f;
    }
    EXPECT_FALSE(flightNode) << "the flight ended and removed itself";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(mostIcons, pending.Amount) << "one icon per unit of the prize";
    EXPECT_GT(farthest, 50.0f) << "the icons left the wheel";
    EXPECT_EQ(paid, before + pending.Amount);
    EXPECT_EQ(other, otherBefore);
    // The last icon's pulse starts as the flight ends, so the counter is watched for a few frames
    // more.
    for (int f = 0; f < 12; ++f) { // the last pulse
        rt.RunFrames(1);
        biggestPulse = std::max(biggestPulse, counter->LocalScale().x);
    }
    EXPECT_GT(biggestPulse, 1.05f) << "the counter pulses as icons land";
    EXPECT_NE(counterText->text, shownBefore) << "the counter shows the new value";

    // Nothing more arrives later.
    rt.RunFrames(180);
    EXPECT_EQ(paid, before + pending.Amount);
    EXPECT_EQ(Flight(), nullptr);
    // The pulses must end at the counter's normal size and not leave it enlarged.
    EXPECT_NEAR(counter->LocalScale().x, 1.0f, 1e-4f);
}

// Closing the wheel while its icons still spawn books the prize at once: the counters show what
// the server booked, and the icons go with the window.
TEST_F(WheelWindowTest, ClosingWhileThePrizeIconsSpawnPaysThePrizeAtOnce) {
    ASSERT_TRUE(UserInfo::wheelRewardInfo);
    const UserInfo::WheelRewardInfo pending = *UserInfo::wheelRewardInfo;
    const int32_t usd = UserInfo::Usd, strength = UserInfo::Strength;
    SpinToTheEnd();
    ASSERT_NE(Flight(), nullptr) << "the icons are coming out";
    // Follows the flight's node without keeping a raw pointer to something that closing the window
    // removes.
    engine::Ref<engine::Node> flight(&Flight()->GetNode());
    EXPECT_EQ(UserInfo::Usd, usd);
    EXPECT_EQ(UserInfo::Strength, strength);

    // No frame runs between this press and the checks, so the payment has to happen inside the
    // closing itself and not wait for an icon.
    window->btnClose->Press();
    EXPECT_EQ(UserInfo::Usd - usd, pending.Type == 2 ? pending.Amount : 0);
    EXPECT_EQ(UserInfo::Strength - strength, pending.Type == 4 ? pending.Amount : 0);
    // Five seconds at 60 frames a second, long enough for the icons to have landed. An arrival
    // after the close would add the amount a second time.
    rt.RunFrames(60 * 5);
    EXPECT_FALSE(flight) << "the icons went with the window";
    EXPECT_FALSE(window->IsShow());
    EXPECT_EQ(UserInfo::Usd - usd, pending.Type == 2 ? pending.Amount : 0) << "once";
    EXPECT_EQ(UserInfo::Strength - strength, pending.Type == 4 ? pending.Amount : 0);
    EXPECT_EQ(WheelBookings(), 1);
}

TEST_F(WheelWindowTest, NoSpinLeftShowsTheTipAndPlaysNoVideo) {
    UserInfo::DailyADSpin = 0;
    window->RefreshDisplay();
    EXPECT_TRUE(window->gaMask->ActiveSelf());
    EXPECT_FALSE(window->btnWatchVideo->Interactable());
    // The button is disabled, so the handler is called directly: it has to check the count itself
    // and show the tip before any video starts.
    window->OnClickWatchVideo();
    EXPECT_TRUE(TipShown(TextKeys::NoWheelSpinsLeft));
    EXPECT_FALSE(AdController::IsRewardedAdPlaying());
}

TEST_F(WheelWindowTest, WithoutAPendingRewardTheWheelAsksTheServerAgainInsteadOfSpinning) {
    const int32_t spins = UserInfo::DailyADSpin;
    UserInfo::wheelRewardInfo.reset(); // as a claim's answer may leave it
    // With no reward to spin for, the press must start a login in place of a video.
    window->btnWatchVideo->Press();
    EXPECT_TRUE(TipShown(TextKeys::NetworkTip));
    EXPECT_FALSE(AdController::IsRewardedAdPlaying()) << "no video is spent on a spin that cannot happen";
    EXPECT_TRUE(Shown("NetLoadingWindow")) << "the login is under way";
    ASSERT_TRUE(Answered());
    ASSERT_TRUE(UserInfo::wheelRewardInfo) << "the login brought the pending reward";
    // The failed attempt costs the player nothing: the spin count is the same as before and no
    // payout was booked.
    EXPECT_EQ(UserInfo::DailyADSpin, spins);
    EXPECT_FALSE(window->wheel->IsRotating());
    EXPECT_EQ(WheelBookings(), 0);

    // The next press spins as usual.
    const UserInfo::WheelRewardInfo pending = *UserInfo::wheelRewardInfo;
    window->btnWatchVideo->Press();
    ASSERT_TRUE(RunUntil([&] { return window->wheel->IsRotating(); }));
    // The spin uses the reward that the login brought, so the window holds no leftover from the
    // attempt before.
    EXPECT_EQ(window->rewardInfo, pending);
    ASSERT_TRUE(RunUntil([&] { return !window->wheel->IsRotating(); }));
    EXPECT_EQ(WheelBookings(), 1);
}

class WheelEarlyCloseTest : public WheelWindowTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, which passes the length to the host. With the
        // fixture's usual 0.02 seconds the video would be over before it could be closed.
        adSeconds = 30; // long enough to be closed by hand
        WheelWindowTest::SetUp();
    }
};

TEST_F(WheelEarlyCloseTest, AVideoClosedEarlySpinsNothing) {
    const UserInfo::WheelRewardInfo pending = *UserInfo::wheelRewardInfo;
    const int32_t spins = UserInfo::DailyADSpin, usd = UserInfo::Usd, strength = UserInfo::Strength;
    // Kept to show that the disc did not move at all, not just that it stands still at the end.
    const float angle = window->wheel->DiscAngle();
    window->btnWatchVideo->Press();
    ASSERT_TRUE(AdController::IsRewardedAdPlaying());
    bool closed = false; // the player closes the ad once it is on screen
    // CloseAd may find no ad on screen yet, so it is tried until it succeeds. The flag then stays
    // true and spares further calls.
    ASSERT_TRUE(RunUntil([&] { return closed = closed || desktop->CloseAd(); }));
    ASSERT_TRUE(RunUntil([] { return !AdController::IsRewardedAdPlaying(); }));
    // Gives a wrongly started claim or spin a second's worth of frames to appear before the
    // checks.
    rt.RunFrames(60);
    EXPECT_FALSE(window->wheel->IsRotating());
    EXPECT_FLOAT_EQ(window->wheel->DiscAngle(), angle);
    EXPECT_EQ(UserInfo::DailyADSpin, spins);
    // The same reward is still pending, so the player can spin for it after the next video.
    EXPECT_EQ(*UserInfo::wheelRewardInfo, pending);
    EXPECT_EQ(UserInfo::Usd, usd);
    EXPECT_EQ(UserInfo::Strength, strength);
    EXPECT_EQ(WheelBookings(), 0) << "nothing was claimed";
}

} // namespace
