/*
 * Checks which log calls pass at each level, the text they produce and that silenced calls cost no
 * clock read. Level and clock are process-wide: tests set them before logging, and TearDown() puts
 * both back.
 */
#include "engine/core/Clock.h"
#include "game/foundation/Dbg.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {
struct DbgTest : ::testing::Test {
    LogCapture capture;
    void TearDown() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        engine::Clock::UseSystem();
    }
};
} // namespace

TEST_F(DbgTest, LevelsGateTheOperations) {
    struct Case {
        Dbg::DEBUGLEVEL level;
        bool log, warning, error;
    };
    // ASSERTION and ERROR let the same calls through: errors only.
    for (Case c : {Case{Dbg::DEBUGLEVEL::DEBUG, true, true, true}, Case{Dbg::DEBUGLEVEL::WARNING, false, true, true},
                   Case{Dbg::DEBUGLEVEL::ASSERTION, false, false, true},
                   Case{Dbg::DEBUGLEVEL::ERROR, false, false, true}, Case{Dbg::DEBUGLEVEL::NOLOG, false, false, false}}) {
        capture.Clear();
        Dbg::SetDebugLevel(c.level);
        Dbg::Log("plain");
        Dbg::LogWarning("careful");
        Dbg::LogError("broken");
        EXPECT_EQ(capture.HasInfo("plain"), c.log) << static_cast<int>(c.level);
        // Captured warnings are found among the infos, not in a list of their own.
        EXPECT_EQ(capture.HasInfo("careful"), c.warning) << static_cast<int>(c.level);
        EXPECT_EQ(capture.HasError("broken"), c.error) << static_cast<int>(c.level);
    }
}

TEST_F(DbgTest, NoLogReadsNoClock) {
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    // The head of a line holds the time, so an unchanged count shows that silenced calls stop
    // before building it.
    uint64_t before = engine::Clock::ReadCount();
    Dbg::Log("a");
    Dbg::LogError("b");
    Dbg::LogFormat("{0}", 1);
    Dbg::LogErrorFormat("{0}", 2);
    EXPECT_EQ(engine::Clock::ReadCount(), before);
    EXPECT_TRUE(capture.infos.empty());
    EXPECT_TRUE(capture.errors.empty());
}

TEST_F(DbgTest, HeadAndNumberedFormats) {
    // A fixed offset keeps the expected text independent of the machine's time zone.
    engine::Clock::SetManualUtcOffsetMinutes(0);
    // 2025-03-02 09:05:03.007 UTC
    engine::Clock::SetManual(1740906303007);
    EXPECT_EQ(Dbg::GetHead(), "[2025-03-02 09:05:03 007] ");
    // The number picks the argument, not its place in the text: {1} is "a" and {0} is "b".
    Dbg::LogFormat("{1} before {0}", "b", "a");
    Dbg::LogErrorFormat("missing key {0}", 42);
    ASSERT_EQ(capture.infos.size(), 1u);
    EXPECT_EQ(capture.infos[0], "[2025-03-02 09:05:03 007] a before b");
    EXPECT_EQ(capture.errors[0], "[2025-03-02 09:05:03 007] missing key 42");
}
