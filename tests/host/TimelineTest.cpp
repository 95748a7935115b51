// The desktop host's timeline: a manual one moves only when advanced and runs what falls due then,
// in due order, on the caller's thread.
#include "host/Timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TimelineTest, AManualTimelineRunsWhatFallsDueWhenAdvancedInDueOrder) {
    host::Timeline timeline(host::Timeline::Mode::Manual);
    std::vector<std::string> ran;
    std::thread::id caller = std::this_thread::get_id();
    timeline.After(2.0, [&] { ran.push_back("two"); });
    timeline.After(0.5, [&] {
        ran.push_back("half");
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // Scheduled by a job within the step and due within it: runs in the same step.
        timeline.After(0.25, [&] { ran.push_back("three quarters"); });
    });
    timeline.After(0, [&] { ran.push_back("now"); });
    EXPECT_TRUE(ran.empty()) << "nothing runs before the timeline is advanced";

    timeline.Advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "half", "three quarters"}));
    timeline.Advance(0.999);
    EXPECT_EQ(ran.size(), 3u);
    timeline.Advance(0.001);
    EXPECT_EQ(ran.back(), "two");
    EXPECT_EQ(timeline.PendingCount(), 0u);
}

} // namespace
