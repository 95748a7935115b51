// The client's energy countdown between server answers and the two energy displays, on the
// engine's manual clock.
#include "game/rewards/StrengthController.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"
#include "engine/io/Prefs.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/foundation/Dbg.h"
#include "game/net/UserInfo.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"
#include "game/rewards/StrengthDisplay.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Sets the client's energy values as a server answer would and checks how the countdown and the
// two displays follow them. Set copies these fields into UserInfo, CheckAddStrength starts or
// restarts the countdown from there, and the displays pick the values up on the next frame. Both
// times are in milliseconds, and the interval defaults to ten minutes.
struct Energy {
    int32_t strength, max;
    double left;
    int64_t interval = 600000;
};

// Only writes the values. A countdown starts, or takes up new values, when CheckAddStrength is
// called afterwards.
void Set(const Energy& e) {
    UserInfo::Strength = e.strength;
    UserInfo::MaxStrength = e.max;
    UserInfo::LeftRecoverStrengthMilliseconds = e.left;
    UserInfo::RecoverStrengthMilliseconds = e.interval;
}

// The runtime is a member, so it exists before SetUp asks for the controller. UserInfo is static
// and outlives a test, which is why it is reset both before and after.
struct StrengthTest : ::testing::Test {
    engine::Runtime rt;
    StrengthController* controller = nullptr;
    void SetUp() override {
        UserInfo::Reset();
        controller = StrengthController::Instance();
        rt.RunFrames(1);
    }
    void TearDown() override { UserInfo::Reset(); }
};

struct CountdownCase {
    const char* name;
    Energy start;
    double seconds;   // run after the restart, in frames of 1/4 s
    int32_t strength; // energy after it
    double left;      // time to the next point after it
    // Compared with whether the controller's addStrengthCo handle is set.
    bool running;     // a countdown still under way
    friend void PrintTo(const CountdownCase& c, std::ostream* os) { *os << c.name; }
};

class CountdownTest : public StrengthTest, public ::testing::WithParamInterface<CountdownCase> {};

} // namespace

TEST_P(CountdownTest, RunsDownByRealFrameTimeAndAddsAPointWhenItRunsOut) {
    const CountdownCase& c = GetParam();
    Set(c.start);
    controller->CheckAddStrength();
    // A quarter of a second is exact in binary, so the frame times add up without rounding error
    // and the time left can be compared as an exact value.
    rt.SetManualDelta(0.25f);
    rt.RunFor(c.seconds);
    EXPECT_EQ(UserInfo::Strength, c.strength);
    EXPECT_DOUBLE_EQ(UserInfo::LeftRecoverStrengthMilliseconds, c.left);
    EXPECT_EQ(static_cast<bool>(controller->addStrengthCo), c.running);
}

// With frames of 250 ms, 1400 ms lasts until the sixth frame (1400 - 1500 = -100), which adds the
// point and starts again at 600000. With nothing left the point comes first, then one frame leaves
// 600000 - 250 = 599750. When the last point reaches the ceiling the time left is still refilled
// to 600000, though nothing counts it down.
INSTANTIATE_TEST_SUITE_P(, CountdownTest,
                         ::testing::Values(
                             // At the ceiling nothing runs, whatever the time left says.
                             CountdownCase{"AtTheCeilingNothingRuns", {5, 5, 1234}, 2.0, 5, 1234, false},
                             CountdownCase{"BelowTheCeilingItCountsDown", {3, 5, 61500}, 0.5, 3, 61000, true},
                             // 1400 ms left and 1.5 s: the point, then the full interval (not 100 ms less).
                             CountdownCase{"AnOvershootIsDropped", {3, 5, 1400}, 1.5, 4, 600000, true},
                             // Nothing left: the point comes at the restart, before any frame; the next countdown runs.
                             CountdownCase{"NothingLeftPaysAtOnce", {3, 5, 0}, 0.25, 4, 599750, true},
                             // The last point reaches the ceiling: the countdown stops there.
                             CountdownCase{"TheLastPointStopsIt", {4, 5, 1000}, 1.0, 5, 600000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StrengthTest, ACountdownThatEndsAtACeilingTheServerSetMeanwhileAddsNothing) {
    Set({3, 5, 1000});
    controller->CheckAddStrength();
    // CheckAddStrength is not called after this, so the old countdown keeps running and has to
    // look at the ceiling again when it ends.
    UserInfo::Strength = 5; // an answer brought energy up to the ceiling
    rt.RunFor(2);
    EXPECT_EQ(UserInfo::Strength, 5);
    EXPECT_FALSE(controller->addStrengthCo);
}

TEST_F(StrengthTest, ARestartContinuesFromTheNewValuesWithOneCountdownAtATime) {
    Set({1, 5, 10000});
    controller->CheckAddStrength();
    rt.RunFor(1);
    // Replaces the roughly 9000 ms still left, so a point within the next 0.6 s can only come from
    // the new value.
    UserInfo::LeftRecoverStrengthMilliseconds = 500; // the server's newer answer
    controller->CheckAddStrength();
    // A second restart in a row: if the first countdown were not replaced, both would end within
    // the 0.6 s and add two points.
    controller->CheckAddStrength();
    // Counted after the restarts; the same number after the point shows that the follow-up
    // countdown took the place of the finished one.
    size_t routines = rt.RoutineCount();
    rt.RunFor(0.6);
    EXPECT_EQ(UserInfo::Strength, 2) << "one point, not one per restart";
    EXPECT_EQ(rt.RoutineCount(), routines);
}

TEST_F(StrengthTest, AnIntervalOfNothingAddsAPointAFrameInsteadOfAllAtOnce) {
    // An answer with no regeneration time and a huge ceiling: no deep chain of restarts.
    Set({0, 1000000, 0, 0});
    controller->CheckAddStrength();
    // The first point is paid inside the call itself, and the next ten come one per frame, making
    // 11. Restarting directly from each finished countdown would nest up to a million calls here.
    EXPECT_EQ(UserInfo::Strength, 1);
    rt.RunFrames(10);
    EXPECT_EQ(UserInfo::Strength, 11);
}

TEST_F(StrengthTest, TheServerClockAdvancesByRealFrameTimeOnceASignInHasHappened) {
    UserInfo::CurTime = 1000;
    rt.RunFor(1);
    // Without the flag the clock stands still, even though a second of frames has passed.
    EXPECT_EQ(UserInfo::CurTime, 1000);
    controller->updateCurTime = true;
    rt.SetManualDelta(0.25f);
    // Scaled time stands still now, so only unscaled frame time can move the clock: 8 frames of
    // 250 ms add 2000 to the 1000.
    engine::Time::SetTimeScale(0); // a paused game
    rt.RunFrames(8);
    // Put back before the check because the scale is global and would carry over into later tests.
    engine::Time::SetTimeScale(1);
    EXPECT_EQ(UserInfo::CurTime, 3000);
}

// ---- displays ----------------------------------------------------------------------------------

namespace {

// Adds a scripted host and a log capture to the energy fixture, so a test can read which calls
// reached the platform and which errors were logged.
struct DisplayTest : StrengthTest {
    LogCapture log;
    std::shared_ptr<engine::host::ScriptedHost> host;
    engine::Text* Label(const char* name, engine::Node* parent) {
        return engine::Node::CreateWith<engine::RectTransform>(name, parent)->AddComponent<engine::Text>();
    }
    void SetUp() override {
        StrengthTest::SetUp();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        // Keeps stored preferences in memory, so a test neither reads nor leaves values on the
        // machine.
        engine::PlayerPrefs::UseInMemory();
        // Clears what an earlier test left in the static platform classes. The scripted host is
        // then installed before PlatformController::Init, so that Init finds it in place.
        engine::host::HostTransport::Reset();
        AnalysisController::Reset();
        PlatformController::Reset();
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        PlatformController::Init();
    }
    void TearDown() override {
        engine::host::HostTransport::Reset();
        PlatformController::Reset();
        StrengthTest::TearDown();
    }
};

struct TimeCase {
    const char* name;
    Energy energy;
    const char* count;
    const char* time;
    friend void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayTimeTest : public DisplayTest, public ::testing::WithParamInterface<TimeCase> {};

} // namespace

TEST_P(DisplayTimeTest, ShowsTheEnergyAndTheWaitForTheNextPointOrMax) {
    const TimeCase& c = GetParam();
    engine::Node* node = engine::Node::CreateWith<engine::RectTransform>("Display");
    auto* display = node->AddComponent<StrengthDisplay>();
    display->txtStrengthCount = Label("Count", node);
    display->txtStrengthTime = Label("Time", node);
    Set(c.energy);
    // The displays are not told about the new values; running a frame is what brings them into the
    // texts.
    rt.RunFrames(1);
    EXPECT_EQ(display->txtStrengthCount->text, c.count);
    EXPECT_EQ(display->txtStrengthTime->text, c.time);
}

// 61500 ms is 61 whole seconds, shown as 01:01, and 999 ms shows 00:00 because the rest is cut,
// not rounded up. At or above the ceiling the time reads MAX whatever is left, while the count
// still shows the real 7 of 5.
INSTANTIATE_TEST_SUITE_P(, DisplayTimeTest,
                         ::testing::Values(TimeCase{"MinutesAndSeconds", {2, 5, 61500}, "2", "01:01"},
                                           TimeCase{"UnderASecond", {0, 5, 999}, "0", "00:00"},
                                           TimeCase{"AtTheCeiling", {5, 5, 61500}, "5", "MAX"},
                                           TimeCase{"AboveTheCeiling", {7, 5, 0}, "7", "MAX"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, TheCashDisplayShowsPlainCentsAndItsButtonsOpenTheWalletAndTheVideoShop) {
    engine::Node* node = engine::Node::CreateWith<engine::RectTransform>("Display");
    auto* display = node->AddComponent<CashAndStrengthDisplay>();
    display->txtCashCount = Label("Cash", node);
    display->txtStrengthCount = Label("Count", node);
    display->txtStrengthTime = Label("Time", node);
    display->btnCash = engine::Node::CreateWith<engine::RectTransform>("Wallet", node)->AddComponent<engine::Button>();
    display->btnAddStrength =
        engine::Node::CreateWith<engine::RectTransform>("Energy", node)->AddComponent<engine::Button>();
    // 125000 ms is 125 s, or 02:05.
    Set({3, 5, 125000});
    UserInfo::Usd = 1234;
    rt.RunFrames(1);
    EXPECT_EQ(display->txtCashCount->text, "1234") << "cents as they are, no currency";
    EXPECT_EQ(display->txtStrengthCount->text, "3");
    EXPECT_EQ(display->txtStrengthTime->text, "02:05");

    display->btnCash->Press();
    // This fixture loads no window bundle, so opening fails with an error that names the window.
    // That name is the evidence of which window the button asks for.
    EXPECT_TRUE(log.HasError("the window bundle has no window \"PaypelWindow\""));
    display->btnAddStrength->Press();
    EXPECT_TRUE(log.HasError("the window bundle has no window \"VideoShopWindow\""));
    // Affects the wallet button only from here on; the press that follows must add no third event.
    display->canClickCash = false;
    display->btnCash->Press();
    std::vector<std::string> events;
    // The host records its calls in order, with the event name as the first argument of logEvent.
    // Other calls are left out, so the comparison covers just the events and their order.
    for (const auto& call : host->Calls())
        if (call.method == "logEvent")
            events.push_back(engine::host::ToText(call.args[0]));
    EXPECT_EQ(events, (std::vector<std::string>{"click_wallet", "click_energy"})) << "a wallet turned off says nothing";
}
