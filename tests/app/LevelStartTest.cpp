// trayfall --level N: the whole program, headless: the boot, then the level at once, its drop to the
// end; and a level the tables do not hold, refused before anything starts.
#include "engine/io/Prefs.h"
#include "tests/app/GameRunFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class LevelStartTest : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        options.seed = 4;
    }
};

TEST_F(LevelStartTest, TheLevelStartsRightAfterTheBootAndItsDropRunsToTheEnd) {
    options.level = 7;
    options.frames = 900;
    std::ostringstream out;
    EXPECT_EQ(RunGame(options, "trayfall", out), 0);
    std::string text = out.str();
    EXPECT_THAT(text, HasSubstr("boot 13: "));
    EXPECT_THAT(text, HasSubstr("trayfall: level 7 started, "));
    EXPECT_THAT(text, ::testing::ContainsRegex("trayfall: level 7: [0-9]+ items in play after"));
    EXPECT_THAT(text, HasSubstr("controller state Gaming"));
    EXPECT_LT(text.find("boot 13: "), text.find("level 7 started"));
    auto store = engine::Prefs::Open(dir / engine::PlayerPrefs::FileName);
    EXPECT_EQ(store->GetInt("CurLevel", 0), 7);
}

TEST_F(LevelStartTest, AHeadlessLevelRunsToItsEndAndSaysHowItEnded) {
    options.level = 4;
    options.autoplay = true;
    std::ostringstream won;
    EXPECT_EQ(RunGame(options, "trayfall", won), 0);
    EXPECT_THAT(
        won.str(),
        ::testing::ContainsRegex(
            "\nlevel 4: won, stars [4-9], time left [0-9]+ s of [0-9]+ s, taps [0-9]+, items 12, under [0-9]+ %\n"))
        << "four triples and a star per started 20 s left";
    {
        // Closed again before the next run: a save is used by one game at a time.
        auto store = engine::Prefs::Open(dir / engine::PlayerPrefs::FileName);
        EXPECT_EQ(store->GetInt("CurLevel", 0), 5);
    }

    ClearRunState();
    options.level = 5;
    options.autoplay = false; // nobody plays: the clock runs out
    std::ostringstream lost;
    EXPECT_EQ(RunGame(options, "trayfall", lost), 0);
    EXPECT_THAT(lost.str(), HasSubstr("\nlevel 5: lost, stars 0, time left 0 s\n"));
    EXPECT_THAT(lost.str(), HasSubstr("controller state Clearing"));
}

TEST_F(LevelStartTest, ALevelTheTablesDoNotHoldIsRefused) {
    options.level = 100000;
    std::ostringstream out;
    EXPECT_EQ(RunGame(options, "trayfall", out), 1);
    EXPECT_THAT(out.str(), HasSubstr("trayfall --level: no level 100000 (the table has levels 1-"));
    EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("boot 1:")));
}

} // namespace
