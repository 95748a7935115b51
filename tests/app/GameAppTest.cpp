// The game program's command line, its headless loop and its exit codes, driven through the same
// wiring the program uses.
#include "app/GameApp.h"
#include "app/FrameStats.h"
#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"

#include <CLI/CLI.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Parses `args` (in their usual order) into fresh options; the error text when they are refused.
std::string Parse(std::vector<std::string> args, AppOptions& options) {
    // A refused option comes back as its message and an accepted command line as the empty string,
    // so callers compare one value for both outcomes.
    CLI::App cli;
    AddAppOptions(cli, options);
    std::reverse(args.begin(), args.end()); // CLI11 takes a vector last to first
    try {
        cli.parse(args);
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    return "";
}

// The name is also the suffix of the generated test name, so it must be unique and hold only
// letters, digits and underscores. The error is the complete message, not a fragment.
struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};
// Shown by its name in test output.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedOption : public ::testing::TestWithParam<RefusedCase> {};

// The texts are compared whole, so a change to the wording or the limits of a message has to be
// made in the table below as well.
TEST_P(RefusedOption, IsRefusedWithAClearMessage) {
    AppOptions options;
    EXPECT_EQ(Parse(GetParam().args, options), GetParam().error);
}

// The values sit where a careless check would let them through: 4294967296 is 2 to the 32nd and
// would become 0 if cut to 32 bits, and NaN compares false with everything, so a plain "less than
// 0" test would not catch it.
INSTANTIATE_TEST_SUITE_P(
    GameApp, RefusedOption,
    ::testing::Values(
        RefusedCase{"NegativeFrames",
                    {"--frames", "-5"},
                    "--frames: -5 is not a frame count (a whole number from 0 to 2147483647)"},
        RefusedCase{"FractionalFrames",
                    {"--frames", "2.5"},
                    "--frames: 2.5 is not a frame count (a whole number from 0 to 2147483647)"},
        RefusedCase{"FramesBeyond32Bits",
                    {"--frames", "4294967296"},
                    "--frames: 4294967296 is not a frame count (a whole number from 0 to 2147483647)"},
        RefusedCase{"NegativeSeconds", {"--seconds", "-1"}, "--seconds: -1 is not a number of seconds (0 or more)"},
        RefusedCase{"NaNSeconds", {"--seconds", "nan"}, "--seconds: nan is not a number of seconds (0 or more)"},
        RefusedCase{"InfiniteSeconds", {"--seconds", "inf"}, "--seconds: inf is not a number of seconds (0 or more)"},
        RefusedCase{"LevelZero",
                    {"--print-level", "0"},
                    "--print-level: 0 is not a level number (a whole number from 1 to 2147483647)"},
        RefusedCase{
            "NaNAdLength", {"--ad-seconds", "nan"}, "--ad-seconds: nan is not a number of seconds from 0 to 3600"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Zero frames is a valid count, unlike level 0 in the table above. 2.5 has an exact binary form,
// so comparing the double for equality holds.
TEST(GameAppOptions, TakeTheirValues) {
    AppOptions options;
    ASSERT_EQ(Parse({"--frames", "0", "--seconds", "2.5", "--stats", "--print-level", "3"}, options), "");
    EXPECT_EQ(options.frames, 0);
    EXPECT_EQ(options.seconds, 2.5);
    EXPECT_TRUE(options.stats);
    EXPECT_EQ(options.printLevel, 3);
}

// A negative limit means no limit, while 0 frames is a real limit that runs nothing. With -1
// frames and 0.1 s the time decides: 6 frames of 1/60 s make 0.1 s. With 4 frames and -1 s the
// count decides.
TEST(GameAppHeadless, StopsAtTheFirstLimitReached) {
    struct Case {
        int frames;
        double seconds;
        uint64_t ran;
    } cases[] = {
        {10, 0.05, 3}, // 3 frames of 1/60 s reach 0.05 s first
        {2, 1.0, 2},   {-1, 0.1, 6}, {4, -1, 4}, {0, 1.0, 0},
    };
    for (const Case& c : cases) {
        // A new runtime for each case starts the frame count at 0, so it equals the frames this
        // call ran.
        engine::Runtime rt;
        RunHeadless(rt, c.frames, c.seconds);
        EXPECT_EQ(rt.Time().frameCount, c.ran) << c.frames << " frames, " << c.seconds << " s";
    }
}

// The nearest rank is the share times the count, rounded up: for three values at 0.5 that is 1.5,
// so the 2nd smallest, which is 2. The inputs are out of order on purpose, since the caller need
// not sort them, and an empty list gives 0.
TEST(FrameStats, PercentilesAreByNearestRank) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i)
        hundred.push_back(i);
    EXPECT_EQ(FrameStats::Percentile(hundred, 0.5), 50);
    EXPECT_EQ(FrameStats::Percentile(hundred, 0.99), 99);
    EXPECT_EQ(FrameStats::Percentile({7}, 0.99), 7);
    EXPECT_EQ(FrameStats::Percentile({3, 1, 2}, 0.5), 2);
    EXPECT_EQ(FrameStats::Percentile({}, 0.5), 0);
}

// Ten frames run in all, but only the five between Attach and Finish may be counted.
TEST(FrameStats, RecordsEveryFrameOnceIncludingTheLast) {
    engine::Runtime rt;
    rt.RunFrames(2); // before recording starts
    FrameStats stats;
    stats.Attach(rt);
    rt.RunFrames(5);
    stats.Finish();
    rt.RunFrames(3); // after it ended
    EXPECT_EQ(stats.Count(), 5u);
    std::ostringstream out;
    stats.Print(out);
    EXPECT_THAT(out.str(), HasSubstr("trayfall: frame timings over 5 frames (microseconds)\n"));
    // The line break and indent before the name tie it to the start of a row; without them
    // "update" would also be found inside "late update".
    for (const char* phase : {"input", "physics", "update", "late update", "render", "whole frame"})
        EXPECT_THAT(out.str(), HasSubstr("\n  " + std::string(phase) + " ")) << phase;
}

// ---- whole runs ----

class GameRun : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in the string's own buffer, so the pattern must be a writable
    // string. The unique folder keeps the saves of tests running side by side apart.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "trayfall-run-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        options.headless = true;
        options.assetsDir = TRAYFALL_ASSETS_DIR;
        options.dataDir = dir.string();
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The output is emptied first, so expectations see the latest run alone. The data folder
    // stays, so a second run in the same test finds the save of the first.
    int Run() {
        out.str("");
        return RunGame(options, fs::path(), out);
    }
    fs::path dir;
    // Changes last until the test ends: a test that wants a different second run must set the
    // option back itself.
    AppOptions options;
    std::ostringstream out;
};

TEST_F(GameRun, PrintsTheFrameTimingsWithStats) {
    options.frames = 30;
    options.stats = true;
    EXPECT_EQ(Run(), 0) << out.str();
    EXPECT_THAT(out.str(), HasSubstr("trayfall: ran 30 frames"));
    EXPECT_THAT(out.str(), HasSubstr("trayfall: frame timings over 30 frames (microseconds)"));
    options.stats = false;
    EXPECT_EQ(Run(), 0);
    EXPECT_THAT(out.str(), Not(HasSubstr("frame timings")));
}

TEST_F(GameRun, StopsNonZeroWhenItCannotRunProperly) {
    options.frames = 5;
    {
        // Another game holds the save.
        auto other = engine::Prefs::Open(dir / "prefs.db");
        // This run has to happen while the other handle is open. The bad value is then written
        // through that handle, and the end of the block closes it so that the next run gets past
        // opening the save.
        EXPECT_EQ(Run(), 1);
        EXPECT_THAT(out.str(), HasSubstr("trayfall: cannot open the save: Prefs::Open(): " +
                                         (dir / "prefs.db").string() + ": another Trayfall is using this save"));
        // A boot step fails: the save holds text where a number belongs.
        other->SetString("InstallVersion", "5");
    }
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(out.str(), HasSubstr("boot 9: failed: "));
    EXPECT_THAT(out.str(), HasSubstr("trayfall: boot step 9 failed: IntData::Value(): key \"InstallVersion\" "
                                     "holds text \"5\", not an integer\n"));
    EXPECT_THAT(out.str(), HasSubstr("trayfall: ran 1 frames")) << "the run stops at the failing frame";
}

// The program itself in a real (offscreen) window: it ends with 0 and writes its last frame. In the
// sanitizer build this is also the leak check of a windowed run's exit.
TEST_F(GameRun, AWindowedRunEndsCleanly) {
    // The program is looked up from the assets folder: two levels up, then bin. When it has not
    // been built the test is skipped.
    fs::path program = fs::path(TRAYFALL_ASSETS_DIR).parent_path().parent_path() / "bin" / "trayfall";
    if (!fs::exists(program))
        GTEST_SKIP() << "no " << program;
    fs::path shot = dir / "last.png";
    std::string command = "SDL_VIDEODRIVER=offscreen '" + program.string() + "' --frames 20 --data-dir '" +
                          dir.string() + "' --screenshot '" + shot.string() + "' > '" + (dir / "out.txt").string() +
                          "' 2>&1";
    int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit, so this is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << std::ifstream(dir / "out.txt").rdbuf();
    EXPECT_TRUE(fs::exists(shot));
}

// The window opens at the next start as the player left it: the save keeps its size and place.
TEST_F(GameRun, TheNextStartOpensTheWindowAsItWasLeft) {
    fs::path program = fs::path(TRAYFALL_ASSETS_DIR).parent_path().parent_path() / "bin" / "trayfall";
    if (!fs::exists(program))
        GTEST_SKIP() << "no " << program;
    // An abnormal end is returned as -1, which cannot pass for the expected 0.
    auto run = [&](const std::string& options) {
        std::string command = "SDL_VIDEODRIVER=offscreen '" + program.string() + "' --frames 10 --data-dir '" +
                              dir.string() + "' " + options + " > '" + (dir / "out.txt").string() + "' 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run("--window 300x500"), 0) << std::ifstream(dir / "out.txt").rdbuf();
    fs::path shot = dir / "next.png";
    // No window size is passed this time, so 300x500 can only come from the save in the shared
    // data folder.
    ASSERT_EQ(run("--screenshot '" + shot.string() + "'"), 0) << std::ifstream(dir / "out.txt").rdbuf();
    std::ifstream png(shot, std::ios::binary);
    // A PNG starts with 8 bytes of signature, 4 of chunk length and 4 of chunk type, so the width
    // is at byte 16 and the height at 20. The zeros make a missing or short file fail the size
    // checks.
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    // PNG numbers are stored high byte first: 300 is the bytes 0, 0, 1, 44, which is 256 + 44.
    auto be32 = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    EXPECT_EQ(be32(16), 300) << "the width it was left at";
    EXPECT_EQ(be32(20), 500);
    auto save = engine::Prefs::OpenForReading(dir / engine::PlayerPrefs::FileName);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->GetInt("WindowWidth"), 300);
    // The default of -1 tells a key that was never saved from a stored 0.
    EXPECT_EQ(save->GetInt("WindowFullScreen", -1), 0);
}

} // namespace
