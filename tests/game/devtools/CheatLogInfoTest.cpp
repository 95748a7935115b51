/*
 * Feeds messages straight into a CheatLogInfo and checks what it keeps, counts and prints.
 * AddLogCallback appends a record stamped with the local time and raises the count of its channel;
 * once MaxLogs records are held, the oldest gives way and Dropped rises. Read hands the records to
 * a callback, which copies what it needs. The clock is fixed for each test so that the time text
 * is predictable.
 */
#include "game/devtools/CheatLogInfo.h"
#include "engine/core/Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using engine::LogChannel;

namespace {

class CheatLogInfoTest : public ::testing::Test {
protected:
    // A zero offset makes local time equal UTC, so the expected text does not depend on the
    // machine's time zone.
    void SetUp() override {
        engine::Clock::SetManualUtcOffsetMinutes(0);
        engine::Clock::SetManual(1740906303007); // 2025-03-02 09:05:03.007
    }
    // The manual clock is static and would otherwise carry over into later tests.
    void TearDown() override { engine::Clock::UseSystem(); }

    // Copies the texts, oldest first, while Read is running, so the result does not refer to the
    // log's own records.
    std::vector<std::string> Conditions() const {
        std::vector<std::string> out;
        log.Read([&](const std::deque<LogData>& records) {
            for (const LogData& r : records)
                out.push_back(r.condition);
        });
        return out;
    }

    CheatLogInfo log;
};

} // namespace

TEST_F(CheatLogInfoTest, TheBoundHoldsUnderAHundredThousandLines) {
    // Every tenth line from 0 to 99990 is an error, which makes 10000 errors and 90000 infos.
    for (int i = 0; i < 100000; ++i)
        log.AddLogCallback("line " + std::to_string(i), "", i % 10 == 0 ? LogChannel::Error : LogChannel::Info);
    ASSERT_EQ(log.Size(), CheatLogInfo::MaxLogs);
    EXPECT_EQ(log.Dropped(), 100000u - CheatLogInfo::MaxLogs);
    std::vector<std::string> kept = Conditions();
    EXPECT_EQ(kept.front(), "line " + std::to_string(100000 - CheatLogInfo::MaxLogs));
    EXPECT_EQ(kept.back(), "line 99999");
    // The counts are of every message of the run, dropped ones too.
    EXPECT_EQ(log.Count(LogChannel::Error), 10000);
    EXPECT_EQ(log.Count(LogChannel::Info), 90000);
}

TEST_F(CheatLogInfoTest, ARecordCarriesItsLocalTimeAndIsWrittenAsTheConsoleShowsIt) {
    log.AddLogCallback("Loaded 3 tables", "", LogChannel::Info);
    LogData record;
    // Takes a copy, so setting stackTrace below does not alter the stored record.
    log.Read([&](const std::deque<LogData>& records) { record = records.back(); });
    EXPECT_EQ(record.time, "09:05:03");
    EXPECT_EQ(record.logType, LogChannel::Info);
    EXPECT_EQ(CheatLogInfo::Line(record), "09:05:03 [Loaded 3 tables] ");
    record.stackTrace = "at Boot";
    EXPECT_EQ(CheatLogInfo::DetailLine(record), "stackTrace: [at Boot] ");
    EXPECT_EQ(CheatLogInfo::ToggleLabel(LogChannel::Error, 12), "Error[12] ");
    EXPECT_EQ(CheatLogInfo::ColorOf(LogChannel::Info), engine::Color::White());
    EXPECT_EQ(CheatLogInfo::ColorOf(LogChannel::Error), (engine::Color{1, 0, 0, 1}));
}

TEST_F(CheatLogInfoTest, ATypeToggledOffIsHiddenButStillCounted) {
    // No channel is shown at first, so both are switched on before Info is switched off again.
    EXPECT_TRUE(log.displayLogs.empty());
    log.SetShown(LogChannel::Error, true);
    log.SetShown(LogChannel::Info, true);
    log.SetShown(LogChannel::Info, false);
    EXPECT_TRUE(log.IsShown(LogChannel::Error));
    EXPECT_FALSE(log.IsShown(LogChannel::Info));
    log.AddLogCallback("one", "", LogChannel::Info);
    log.AddLogCallback("two", "", LogChannel::Info);
    EXPECT_EQ(log.Count(LogChannel::Info), 2);
    EXPECT_EQ(log.Size(), 2u);
}

TEST_F(CheatLogInfoTest, ClearEmptiesTheRecordsAndTheCounts) {
    // Five messages beyond the bound make Dropped 5 before Clear, so the zero below proves that it
    // was reset.
    for (size_t i = 0; i < CheatLogInfo::MaxLogs + 5; ++i)
        log.AddLogCallback("x", "", LogChannel::Error);
    log.Clear();
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_EQ(log.Count(LogChannel::Error), 0);
    EXPECT_EQ(log.Dropped(), 0u);
    log.AddLogCallback("after", "", LogChannel::Info);
    EXPECT_EQ(Conditions(), std::vector<std::string>{"after"});
}

TEST_F(CheatLogInfoTest, AnOverlongMessageIsCutOnACharacterBoundary) {
    // Three-byte characters: a cut at the byte limit would land inside one.
    std::string wide;
    while (wide.size() < 3 * CheatLogInfo::MaxLength)
        wide += "数";
    log.AddLogCallback(wide, "", LogChannel::Info);
    std::string kept = Conditions().front();
    EXPECT_LE(kept.size(), CheatLogInfo::MaxLength);
    // The three-byte ellipsis counts towards the limit, and whole characters can leave up to two
    // more bytes unused. A result shorter than this would mean that too much was cut.
    EXPECT_GT(kept.size(), CheatLogInfo::MaxLength - 6);
    ASSERT_EQ(kept.substr(kept.size() - 3), "…");
    std::string body = kept.substr(0, kept.size() - 3);
    // Each character takes three bytes, so a remainder would mean that one was split.
    EXPECT_EQ(body.size() % 3, 0u);
    EXPECT_EQ(body, wide.substr(0, body.size()));
}

TEST_F(CheatLogInfoTest, LinesFromOtherThreadsAreAllKept) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([this] {
            for (int i = 0; i < 500; ++i)
                log.AddLogCallback("from a worker", "", LogChannel::Info);
        });
    // The writers must have finished before the totals are read: 4 threads with 500 lines each
    // give 2000, with no update lost.
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(log.Count(LogChannel::Info), 2000);
    EXPECT_EQ(log.Size(), 2000u);
}
