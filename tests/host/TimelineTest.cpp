// The desktop host's timeline on a given clock: no thread; what is due by that clock runs when the
// owner asks, in due order, on the owner's thread.
#include "host/Timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TimelineTest, OnAGivenClockWhatIsDueRunsAtRunDueInDueOrder) {
    double now = 0;
    host::Timeline timeline([&now] { return now; });
    std::vector<std::string> ran;
    std::thread::id caller = std::this_thread::get_id();
    timeline.After(2.0, [&] { ran.push_back("two"); });
    timeline.After(0.5, [&] {
        ran.push_back("half");
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // Scheduled by a job: counts from the clock's time when it runs.
        timeline.After(0.25, [&] { ran.push_back("a quarter after"); });
    });
    timeline.After(0, [&] { ran.push_back("now"); });
    EXPECT_TRUE(ran.empty()) << "nothing runs before the owner asks";

    now = 1.0;
    timeline.RunDue();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "half"}));
    now = 1.249;
    timeline.RunDue();
    EXPECT_EQ(ran.size(), 2u);
    now = 1.25;
    timeline.RunDue();
    EXPECT_EQ(ran.back(), "a quarter after");
    now = 2.0;
    timeline.RunDue();
    EXPECT_EQ(ran.back(), "two");
    EXPECT_EQ(timeline.PendingCount(), 0u);
}

} // namespace
