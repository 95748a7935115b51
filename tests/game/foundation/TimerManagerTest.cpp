// Timers on the device clock, driven frame by frame with the clock in manual mode: each Step
// moves the clock on and runs one frame, so nothing here waits on the wall.
#include "game/foundation/TimerManager.h"

#include "engine/core/Clock.h"
#include "engine/core/Runtime.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int64_t kStart = 1'700'000'000'000; // a fixed UTC instant

class TimerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Clock::SetManual(kStart);
        timers = TimerManager::Instance();
    }
    void TearDown() override { engine::Clock::UseSystem(); }

    // Moves the device clock on by `ms`, then runs one frame.
    void Step(int64_t ms) {
        engine::Clock::Advance(ms);
        rt.RunFrames(1);
    }

    engine::Runtime rt;
    LogCapture log;
    TimerManager* timers = nullptr;
};

struct RepeatCase {
    const char* name;
    int32_t repeatCount;
    int expectedAfterTenIntervals;
    friend void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }
};

class TimerRepeatTest : public TimerManagerTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(TimerRepeatTest, FiresOncePerIntervalUpToItsCount) {
    int fired = 0;
    auto task = timers->AddTimer(
        1.0f, [&] { ++fired; }, GetParam().repeatCount);
    Step(0);
    Step(999);
    EXPECT_EQ(fired, 0) << "not due before its delay";
    for (int i = 0; i < 10; ++i)
        Step(i == 0 ? 1 : 1000);
    EXPECT_EQ(fired, GetParam().expectedAfterTenIntervals);
    bool endless = GetParam().repeatCount <= 0;
    EXPECT_EQ(timers->HasTimerTask(task->timerID), endless);
    if (endless) {
        task->Cancel();
        Step(1000);
        Step(1000);
        EXPECT_EQ(fired, 10) << "a cancelled task fires no more";
        EXPECT_FALSE(timers->HasTimerTask(task->timerID));
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, TimerRepeatTest,
                         ::testing::Values(RepeatCase{"Once", 1, 1}, RepeatCase{"ThreeTimes", 3, 3},
                                           RepeatCase{"ZeroIsEndless", 0, 10}, RepeatCase{"NegativeIsEndless", -2, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerManagerTest, ADelayOfZeroThatRepeatsFiresInEveryFrame) {
    int fired = 0;
    timers->AddTimer(
        0, [&] { ++fired; }, 0);
    rt.RunFrames(5); // the clock stands still
    EXPECT_EQ(fired, 5);
}

TEST_F(TimerManagerTest, ATaskAddedThisFrameIsNotYetActiveSoCancellingItDoesNothing) {
    int fired = 0;
    auto task = timers->AddTimer(
        0.5f, [&] { ++fired; }, 1);
    EXPECT_FALSE(timers->HasTimerTask(task->timerID));
    task->Cancel();
    EXPECT_TRUE(timers->shouldRemoveTimerIdList.empty());
    Step(0);
    EXPECT_TRUE(timers->HasTimerTask(task->timerID));
    Step(500);
    EXPECT_EQ(fired, 1) << "the early cancel was ignored: the task ran";
}

TEST_F(TimerManagerTest, ARemovalIsPendingUntilTheNextFrame) {
    auto task = timers->AddTimer(10, nullptr, 0);
    Step(0);
    timers->RemoveTimerTask(task->timerID);
    timers->RemoveTimerTask(task->timerID);
    EXPECT_FALSE(timers->HasTimerTask(task->timerID));
    EXPECT_EQ(timers->shouldRemoveTimerIdList.size(), 1u) << "queued once";
    EXPECT_EQ(timers->activeTimerTaskDic.count(task->timerID), 1u);
    Step(0);
    EXPECT_EQ(timers->activeTimerTaskDic.count(task->timerID), 0u);
    EXPECT_EQ(timers->MakeTimerID(), 1) << "ids are handed out in turn";
}

TEST_F(TimerManagerTest, ATaskCanCancelItselfFromItsOwnCallback) {
    int fired = 0;
    std::shared_ptr<TimerTask> task;
    task = timers->AddTimer(
        0.1f,
        [&] {
            ++fired;
            task->Cancel();
            // Adding from a callback only queues: the walk of the table goes on unharmed.
            timers->AddTimer(0.1f, nullptr, 1);
        },
        0);
    Step(0);
    for (int i = 0; i < 5; ++i)
        Step(100);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timers->HasTimerTask(task->timerID));
}

TEST_F(TimerManagerTest, TasksDueInOneFrameFireInTheOrderTheyWereAdded) {
    std::vector<int> order;
    // Added in this order with different due times; all are due by the same frame.
    for (int i = 0; i < 6; ++i)
        timers->AddTimer(
            0.1f * static_cast<float>(6 - i), [&order, i] { order.push_back(i); }, 1);
    Step(0);
    Step(1000);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The first was due last: the walk follows the ids, not CompareTo's order by due time.
    const TimerTask& first = *timers->activeTimerTaskDic.begin()->second;
    const TimerTask& last = *timers->activeTimerTaskDic.rbegin()->second;
    EXPECT_EQ(first.CompareTo(last), 1);
    EXPECT_EQ(last.CompareTo(first), -1);
    EXPECT_EQ(first.CompareTo(first), 0);
}

TEST_F(TimerManagerTest, AThrowingCallbackEndsTheFramesFiringAndTheLogNamesTheTask) {
    std::vector<std::string> fired;
    timers->AddTimer(
        1, [&] { fired.push_back("first"); }, 0);
    auto bad = timers->AddTimer(
        1,
        [&] {
            fired.push_back("bad");
            throw std::runtime_error("out of coins");
        },
        3);
    timers->AddTimer(
        1, [&] { fired.push_back("last"); }, 0);
    Step(0);
    Step(1000);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "bad"}));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(
        log.errors[0].find("TimerManager::Update(): timer task 1 (delay 1 s, repeat count 3) threw: out of coins"),
        std::string::npos)
        << log.errors[0];
    EXPECT_EQ(bad->processTime, kStart + 2000) << "its due time had moved on";
    EXPECT_EQ(bad->repeatCount, 3) << "the failed firing is not counted";

    Step(0); // the same instant: the remaining due task fires now, the others are not due
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "bad", "last"}));
}

TEST_F(TimerManagerTest, PausingTheGameDoesNotHoldTimersBackButMovingTheClockMovesThem) {
    int fired = 0;
    timers->AddTimer(
        60, [&] { ++fired; }, 1);
    engine::Time::SetTimeScale(0);
    Step(0);
    Step(60'000);
    EXPECT_EQ(fired, 1);
    engine::Time::SetTimeScale(1);

    timers->AddTimer(
        60, [&] { ++fired; }, 1);
    Step(0);
    engine::Clock::SetManual(kStart + 3 * 3'600'000); // the player moves the device clock three hours on
    rt.RunFrames(1);
    EXPECT_EQ(fired, 2);
}

TEST_F(TimerManagerTest, AfterTenSecondsInTheBackgroundARepeatingTimerCatchesUpOneFiringPerFrame) {
    std::vector<uint64_t> frames;
    timers->AddTimer(
        1, [&] { frames.push_back(engine::Time::FrameCount()); }, 0);
    Step(0);
    engine::Clock::Advance(10'000); // the app comes back ten seconds later
    rt.RunFrames(12);
    ASSERT_EQ(frames.size(), 10u) << "firings are not dropped";
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], frames[i - 1] + 1) << "once per frame";
}

} // namespace
