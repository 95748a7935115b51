// trayfall --autoplay without --level: the whole program headless, from the loading screen through
// the main screen into each level and back, against the built-in server; the run's range and the
// judgement of its endings.
#include "app/AutoplayRun.h"
#include "engine/core/Clock.h"
#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"
#include "engine/net/WebRequest.h"
#include "tests/app/GameRunFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class AutoplayRunTest : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        options.autoplay = true;
        options.seed = 3;
    }
    int Count(const std::string& file, const std::string& what) const {
        std::ifstream in(dir / file);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(what) != std::string::npos;
        return n;
    }
};

TEST_F(AutoplayRunTest, TwoLevelsArePlayedFromTheLoadingScreenThroughTheMainScreenAndBack) {
    options.levels = "1-2";
    options.minTimeLeft = 20;
    std::string text;
    EXPECT_EQ(Run(text), 0) << text;
    EXPECT_THAT(text, HasSubstr("loading: registering (install attribution 1)\n"));
    EXPECT_THAT(text, HasSubstr("loading: main screen opened\n"));
    EXPECT_THAT(text, ContainsRegex("\nlevel 1: won, stars [0-9]+, time left 120 s of 120 s, taps [0-9]+\n"))
        << "level 1 has no timer";
    EXPECT_THAT(text,
                ContainsRegex(
                    "\nlevel 2: won, stars [0-9]+, time left [0-9]+ s of [0-9]+ s, taps [0-9]+, items 9, under 0 %\n"))
        << "level 2 drops three kinds, side by side";
    EXPECT_THAT(text, ContainsRegex("\nautoplay: levels 1-2: 2 played, 0 lost, 0 tight \\(won with under 20 % of the "
                                    "time left\\), 0 not reached, [0-9.]+ s\n"));
    EXPECT_THAT(text, HasSubstr("controller state Idle")) << "back on the main screen";
    EXPECT_FALSE(engine::Clock::IsManual()) << "the device clock is the system's again";
    // Each level was started by the main screen's start button, which spends energy on the server,
    // and each pass was reported.
    EXPECT_EQ(Count("server-access.log", "POST /orb/gonext 200"), 2);
    EXPECT_EQ(Count("server-access.log", "POST /orb/reward 200"), 2);
    auto store = engine::Prefs::Open(dir / engine::PlayerPrefs::FileName);
    EXPECT_EQ(store->GetInt("CurLevel", 0), 3);
}

// A run on the frame clock is repeatable from its seed: the items fall and settle the same way, the
// player taps the same items at the same frames, and the server answers at the same frames, so two
// runs from fresh saves end their levels alike, to the frame.
TEST_F(AutoplayRunTest, TwoRunsWithOneSeedPlayTheirLevelsAlike) {
    options.levels = "1-4";
    std::vector<std::string> runs;
    for (int run = 0; run < 2; ++run) {
        options.dataDir = (dir / ("save" + std::to_string(run))).string();
        std::string text;
        EXPECT_EQ(Run(text), 0) << text;
        EXPECT_THAT(text, HasSubstr("trayfall: seed 3\n"));
        EXPECT_FALSE(engine::WebRequest::Lockstep()) << "the web requests run freely again";
        static const std::regex played("(level [0-9]+: .*|trayfall: ran .*)\n");
        std::string lines;
        for (std::sregex_iterator m(text.begin(), text.end(), played), end; m != end; ++m)
            lines += m->str();
        runs.push_back(lines);
    }
    EXPECT_THAT(runs[0], HasSubstr("level 4: won"));
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(AutoplayRunTest, LevelsBeforeTheRangeArePlayedButOnlyTheRangeIsJudged) {
    options.levels = "2-2";
    options.minTimeLeft = 100; // no timed level keeps all its time
    std::string text;
    EXPECT_EQ(Run(text), 3) << text;
    EXPECT_THAT(text, HasSubstr("\nlevel 1: won,")) << "the way to the range is played";
    EXPECT_THAT(text, HasSubstr("autoplay: levels 2-2: 1 played, 0 lost, 1 tight"));
    EXPECT_THAT(text, ContainsRegex("\nautoplay: tight: 2 \\([0-9]+ of [0-9]+ s left\\)\n"));

    // The save is now at level 3: a run from level 2 cannot play it again.
    std::string again;
    EXPECT_EQ(Run(again), 1);
    EXPECT_THAT(again, HasSubstr("trayfall --autoplay: the save in " + dir.string() +
                                 " is at level 3, past level 2; levels won cannot be played again"));
    EXPECT_THAT(again, ::testing::Not(HasSubstr("boot 1:")));
}

// Five energy and the rewards of levels 2 and 5 start seven levels; without videos (no ad ever
// loads) the eighth waits on the main screen for a point to regenerate, ten minutes of idle frames,
// and is then played at full frames like the others.
TEST_F(AutoplayRunTest, WithoutEnergyOrVideosThePlayerWaitsForEnergyThenPlaysOn) {
    options.levels = "1-8";
    options.host.ads = host::AdFill::None;
    std::vector<float> endingFrames;
    options.onLevelEnd = [&](const LevelEnding&) { endingFrames.push_back(engine::Time::UnscaledDeltaTime()); };
    std::string text;
    EXPECT_EQ(Run(text), 0) << text;
    EXPECT_THAT(text, HasSubstr("autoplay: levels 1-8: 8 played, 0 lost"));
    std::smatch ran;
    ASSERT_TRUE(std::regex_search(text, ran, std::regex("trayfall: ran [0-9]+ frames \\(([0-9.]+) s\\)")));
    EXPECT_GT(std::stod(ran[1]), 500) << "most of ten minutes of waiting";
    ASSERT_EQ(endingFrames.size(), 8u);
    for (float delta : endingFrames)
        EXPECT_FLOAT_EQ(delta, 1.0f / 60) << "levels are played at 60 frames a second";
    EXPECT_EQ(Count("server-access.log", "POST /orb/gonext 200"), 8);
    EXPECT_EQ(Count("server-access.log", "/orb/strength/adv"), 0);
}

TEST(LevelRangeTest, ARangeIsTwoLevelsOfTheTablesInOrder) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::pair<int, int>> range;
        const char* error;
    };
    const Case cases[] = {
        {"a range", "3-17", std::pair{3, 17}, ""},
        {"one level", "5", std::pair{5, 5}, ""},
        {"the whole table", "1-120", std::pair{1, 120}, ""},
        {"backwards", "9-4", std::nullopt, "9-4 is not a range of levels such as 1-120"},
        {"from level 0", "0-4", std::nullopt, "0-4 is not a range of levels"},
        {"not numbers", "a-b", std::nullopt, "a-b is not a range of levels"},
        {"open ended", "4-", std::nullopt, "4- is not a range of levels"},
        {"past the table", "100-121", std::nullopt, "no level 121 (the table has levels 1-120)"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto range = ParseLevelRange(c.text, 120, error);
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.name;
        if (range) {
            EXPECT_EQ(range->first, c.range->first) << c.name;
            EXPECT_EQ(range->last, c.range->second) << c.name;
        } else {
            EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
        }
    }
}

TEST(JudgeRunTest, EachLevelCountsByItsFirstAttempt) {
    auto ending = [](int level, bool won, float left) {
        LevelEnding e;
        e.level = level;
        e.won = won;
        e.timeLeft = left;
        e.levelTime = 100;
        return e;
    };
    std::vector<LevelEnding> endings{
        ending(1, true, 10), // before the range: not judged
        ending(2, true, 20), // exactly the share left: holds
        ending(3, false, 0), // lost, then won at the restart: still lost
        ending(3, true, 50), //
        ending(4, true, 19), // tight
        ending(9, false, 0), // past the range
    };
    AutoplayVerdict v = JudgeRun(endings, {2, 6}, 0.2);
    EXPECT_EQ(v.played, 3);
    ASSERT_EQ(v.lost.size(), 1u);
    EXPECT_EQ(v.lost[0].level, 3);
    ASSERT_EQ(v.tight.size(), 1u);
    EXPECT_EQ(v.tight[0].level, 4);
    EXPECT_EQ(v.notReached, (std::vector<int>{5, 6}));
    EXPECT_FALSE(v.Passed());

    std::ostringstream out;
    PrintVerdict(out, v, {2, 6}, 0.2, 1.3, "level 5 lost 3 times");
    EXPECT_EQ(out.str(), "autoplay: levels 2-6: 3 played, 1 lost, 1 tight (won with under 20 % of the time left), "
                         "2 not reached, 1.3 s\n"
                         "autoplay: lost: 3\n"
                         "autoplay: tight: 4 (19 of 100 s left)\n"
                         "autoplay: not reached: 5-6\n"
                         "autoplay: gave up: level 5 lost 3 times\n");
    EXPECT_TRUE(JudgeRun({ending(2, true, 90)}, {2, 2}, 0.2).Passed());
}

} // namespace
