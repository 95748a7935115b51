// trayfall --record and --replay, the whole program: a recorded level replays to the digest it was
// recorded with, every time; other input ends elsewhere; a recording made in a real (offscreen)
// window, with its uneven frame times, replays headless to the same end state; and runs that
// cannot be recorded or replayed are refused before they start.
#include "app/GameApp.h"
#include "app/ReplayFile.h"
#include "engine/host/HostTransport.h"
#include "game/net/UserInfo.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trayfall-replay-test-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    struct Run {
        int rc = 0;
        std::string out;
        std::string digest; // the one the run printed
        std::string endState;
    };
    // One run of the program in this process, with what a run leaves in the platform facades cleared.
    Run Start(AppOptions options, const std::string& name) {
        options.assetsDir = TRAYFALL_ASSETS_DIR;
        options.endState = (dir / (name + ".state")).string();
        std::ostringstream out;
        Run run;
        run.rc = RunGame(options, "trayfall", out);
        engine::host::HostTransport::Reset();
        PlatformController::Reset();
        AnalysisController::Reset();
        AdController::Reset();
        UserInfo::Reset();
        run.out = out.str();
        std::smatch m;
        if (std::regex_search(run.out, m, std::regex("; digest ([0-9a-f]{64})\n"))) run.digest = m[1];
        run.endState = Slurp(options.endState);
        return run;
    }
    // A level played by the automatic player, headless, until it ends, recorded to `file`.
    Run RecordLevel(const fs::path& file, uint32_t seed = 5) {
        AppOptions o;
        o.headless = true;
        o.level = 3;
        o.autoplay = true;
        o.seed = seed;
        o.dataDir = (dir / ("save-" + file.stem().string())).string();
        o.record = file.string();
        return Start(o, file.stem().string());
    }
    Run Replay(const fs::path& file, const std::string& name) {
        AppOptions o;
        o.replay = file.string();
        return Start(o, name);
    }
    fs::path dir;
};

TEST_F(ReplayTest, ARecordedLevelReplaysToTheSameDigestEveryTime) {
    fs::path file = dir / "level3.rec";
    Run recorded = RecordLevel(file);
    ASSERT_EQ(recorded.rc, 0) << recorded.out;
    EXPECT_THAT(recorded.out, HasSubstr("level 3: won, "));
    ASSERT_EQ(recorded.digest.size(), 64u) << recorded.out;
    // The end state holds what the level did: the won level's reward in the ledger, the next level
    // saved, the token only as present.
    EXPECT_THAT(recorded.endState, HasSubstr("booked coins 100 level_reward reward "));
    EXPECT_THAT(recorded.endState, HasSubstr("stored CurLevel = int 4\n"));
    EXPECT_THAT(recorded.endState, HasSubstr("stored UserToken = text (set)\n"));

    Run first = Replay(file, "first");
    Run second = Replay(file, "second");
    for (const Run* run : {&first, &second}) {
        EXPECT_EQ(run->rc, 0) << run->out;
        EXPECT_THAT(run->out, HasSubstr("level 3: won, "));
        EXPECT_EQ(run->endState, recorded.endState);
        EXPECT_EQ(run->digest, recorded.digest);
    }
}

// The player program's run over levels, recorded as the level proof records it: judged to fail
// (no level keeps all its time), it still leaves its recording, which replays on the frame clock to
// the same end and shows the levels as the run played them.
TEST_F(ReplayTest, APlayerProgramsRunThatFailsItsJudgementReplaysToTheSameEnd) {
    fs::path file = dir / "run.rec";
    AppOptions o;
    o.headless = true;
    o.autoplay = true;
    o.levels = "1-3";
    o.minTimeLeft = 100;
    o.seed = 4;
    o.dataDir = (dir / "save-run").string();
    o.record = file.string();
    Run recorded = Start(o, "run");
    ASSERT_EQ(recorded.rc, 3) << recorded.out;
    EXPECT_THAT(recorded.out, HasSubstr("autoplay: levels 1-3: 3 played, 0 lost, 2 tight"));
    std::string text = Slurp(file);
    EXPECT_THAT(text, HasSubstr("\nclock 1799049600000 0\n")) << "the frame clock's start, in UTC";
    EXPECT_THAT(text, HasSubstr("\noption frame-clock\noption player 1-3\n"));

    Run replayed = Replay(file, "replayed");
    EXPECT_EQ(replayed.rc, 0) << replayed.out;
    EXPECT_EQ(replayed.digest, recorded.digest);
    EXPECT_EQ(replayed.endState, recorded.endState);
    // The player looked on as in the run, so the levels' lines are the run's, to the pile's share.
    auto lines = [](const std::string& out) {
        static const std::regex line("level [0-9]+: .*\n");
        std::string all;
        for (std::sregex_iterator m(out.begin(), out.end(), line), end; m != end; ++m)
            all += m->str();
        return all;
    };
    EXPECT_THAT(lines(recorded.out), HasSubstr("level 3: won, "));
    EXPECT_EQ(lines(replayed.out), lines(recorded.out));
}

TEST_F(ReplayTest, OtherInputEndsElsewhereAndTheReplaySaysSo) {
    fs::path file = dir / "level3.rec";
    Run recorded = RecordLevel(file);
    ASSERT_EQ(recorded.rc, 0) << recorded.out;

    // The same recording without its last two taps: the level is not won by its end.
    std::string error;
    auto recording = LoadReplayFile(file.string(), error);
    ASSERT_TRUE(recording) << error;
    auto& events = recording->events;
    for (int taps = 0; taps < 2 && !events.empty();) {
        if (std::get_if<ReplayFile::Pointer>(&events.back().input)->pressed) ++taps;
        events.pop_back();
    }
    fs::path edited = dir / "edited.rec";
    ASSERT_TRUE(SaveReplayFile(*recording, edited.string(), error)) << error;
    Run replayed = Replay(edited, "edited");
    EXPECT_EQ(replayed.rc, 1);
    EXPECT_THAT(replayed.out, ::testing::Not(HasSubstr("level 3: won, ")));
    EXPECT_NE(replayed.digest, recorded.digest);
    EXPECT_THAT(replayed.out, HasSubstr("trayfall --replay: the end state differs from the one the recording ended "
                                        "with (digest " + recorded.digest + ")"));

    // Another seed is another level: another end.
    Run reseeded = RecordLevel(dir / "seed6.rec", 6);
    ASSERT_EQ(reseeded.rc, 0) << reseeded.out;
    EXPECT_NE(reseeded.digest, recorded.digest);
}

// The window's frames take what they take; the recording keeps each delta time, and the headless
// replay runs the same frames. The run stops while the level is in play, taps and items falling.
// The window runs as a program of its own (a windowed run leaves SDL and the GL driver loaded in
// the process that made it); the replay runs here.
TEST_F(ReplayTest, ARecordingMadeInAWindowReplaysHeadlessToTheSameDigest) {
    fs::path program = fs::path(TRAYFALL_ASSETS_DIR).parent_path().parent_path() / "bin" / "trayfall";
    if (!fs::exists(program)) GTEST_SKIP() << "no " << program;
    fs::path file = dir / "window.rec";
    fs::path state = dir / "window.state";
    std::string command = "SDL_VIDEODRIVER=offscreen '" + program.string() +
                          "' --level 3 --autoplay --seed 5 --seconds 4 --data-dir '" + (dir / "window-save").string() +
                          "' --record '" + file.string() + "' --end-state '" + state.string() + "' > '" +
                          (dir / "window.out").string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::string out = Slurp(dir / "window.out");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::string error;
    auto recording = LoadReplayFile(file.string(), error);
    ASSERT_TRUE(recording) << error;
    if (recording->deltas.size() < 2) GTEST_SKIP() << "no window could be opened:\n" << out;
    std::string recordedState = Slurp(state);
    EXPECT_THAT(recordedState, HasSubstr("\nitem "));

    // After another run in this process, which leaves the tables' item groups shuffled: the replay
    // composes its level from the tables as shipped, as the recorded program did.
    ASSERT_EQ(RecordLevel(dir / "other.rec", 6).rc, 0);
    Run replayed = Replay(file, "headless");
    EXPECT_EQ(replayed.rc, 0) << replayed.out;
    EXPECT_EQ(replayed.endState, recordedState);
    EXPECT_EQ(replayed.digest, recording->digest.value_or(""));
}

TEST_F(ReplayTest, RunsThatCannotBeRecordedOrReplayedAreRefusedBeforeTheyStart) {
    fs::path file = dir / "level3.rec";
    ASSERT_EQ(RecordLevel(file).rc, 0);

    // Into the save the first recording left: a replay could not start from it.
    AppOptions again;
    again.headless = true;
    again.dataDir = (dir / "save-level3").string();
    again.record = (dir / "again.rec").string();
    Run refused = Start(again, "again");
    EXPECT_EQ(refused.rc, 1);
    EXPECT_THAT(refused.out, HasSubstr("trayfall --record: " + again.dataDir +
                                       " holds a save already; a recording starts from a new one"));
    EXPECT_FALSE(fs::exists(again.record));

    AppOptions elsewhere;
    elsewhere.replay = file.string();
    elsewhere.server = "http://127.0.0.1:9";
    Run remote = Start(elsewhere, "remote");
    EXPECT_EQ(remote.rc, 1);
    EXPECT_THAT(remote.out, HasSubstr("trayfall --replay: it needs the built-in game server"));

    // A soak sets the save's next level itself, which no input says.
    AppOptions soak;
    soak.headless = true;
    soak.autoplay = true;
    soak.soak = 3;
    soak.dataDir = (dir / "save-soak").string();
    soak.record = (dir / "soak.rec").string();
    Run soaked = Start(soak, "soak");
    EXPECT_EQ(soaked.rc, 1);
    EXPECT_THAT(soaked.out, HasSubstr("trayfall --record: a soak sets the save's next level outside the recorded "
                                      "input (drop --soak)"));
    EXPECT_FALSE(fs::exists(soak.record));

    AppOptions missing;
    missing.replay = (dir / "missing.rec").string();
    Run none = Start(missing, "missing");
    EXPECT_EQ(none.rc, 1);
    EXPECT_THAT(none.out, HasSubstr("trayfall --replay: cannot read the recording " + missing.replay));
}

} // namespace
