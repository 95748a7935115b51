// The recording's text format: what a recorder writes reads back as it was, and a file that is not
// a recording is refused with its line and what is wrong, never with an exception.
#include "app/ReplayFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// A small recording with every kind of line, in the form the writer gives.
const std::string Canonical = R"(trayfall-replay 1
seed 7
server-seed 8
host-seed 9
clock 1766606733000 -300
option level 2
option open-window "WheelWindow"
option press "MainWindow/Content/Bottom/StartPulse/BtnStart"
option lang zh_TW
option ads flaky
option ad-seconds 0.5
option attribution-delay 2
delta 1 3 0.016666668
delta 4 2 0.33333334
pause 1 on
screen 1 540 960 2
pointer 1 10.5 20.25 held pressed released
key 2 Enter
text 2 "hé \"x\"\n"
pointer 3 -1 100000 free
end 5
digest 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
)";

// Spot checks on the parsed fields come first, so a failure names the field; the final comparison
// then covers the writer's order, quoting and number format as a whole.
TEST(ReplayFileTest, WhatTheWriterGivesReadsBackAsItWas) {
    std::string error;
    auto file = ParseReplayFile(Canonical, error);
    // A failed parse ends the test here, because the lines below dereference file.
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->seed, 7u);
    EXPECT_EQ(file->clockMs, 1766606733000);
    EXPECT_EQ(file->utcOffsetMinutes, -300);
    EXPECT_EQ(file->options.level, 2);
    EXPECT_EQ(file->options.ads, host::AdFill::Flaky);
    EXPECT_FALSE(file->options.frameClock);
    EXPECT_EQ(file->frames, 5u);
    // "delta 1 3" gives one time to frames 1 to 3 and "delta 4 2" to frames 4 and 5, so together
    // they cover the 5 frames that the end line states.
    EXPECT_FLOAT_EQ(file->DeltaOf(3), 0.016666668f);
    EXPECT_FLOAT_EQ(file->DeltaOf(4), 0.33333334f);
    // Events keep the order of their lines: pause, screen, pointer, key, text, pointer. Index 2 is
    // thus the first pointer and index 4 the text.
    ASSERT_EQ(file->events.size(), 6u);
    EXPECT_EQ(std::get<ReplayFile::TextTyped>(file->events[4].input).utf8, "h\xc3\xa9 \"x\"\n");
    auto pointer = std::get<ReplayFile::Pointer>(file->events[2].input);
    // A press and its release can fall in the same frame, so the flags are independent of each
    // other.
    EXPECT_TRUE(pointer.held && pointer.pressed && pointer.released);
    EXPECT_EQ(FormatReplayFile(*file), Canonical);
}

TEST(ReplayFileTest, FrameTimesJoinIntoRunsAndFloatsKeepEveryBit) {
    ReplayFile f;
    // The two equal times join into one run from frame 1 with count 2; the others start runs at
    // frames 3 and 4. Four frames thus give three runs, and deltas[2].first is 4.
    for (float d : {0.016666668f, 0.016666668f, 1e-7f, 0.0413843f}) f.AddDelta(d);
    f.frames = 4;
    // Coordinates with many digits show whether the text form keeps the exact float: the
    // comparison of the whole recording below fails if a written number reads back as a
    // neighbouring value.
    f.events.push_back({2, ReplayFile::Pointer{104.500374f, 505.2614f, true, true, false}});
    ASSERT_EQ(f.deltas.size(), 3u);
    EXPECT_EQ(f.deltas[0].count, 2u);
    EXPECT_EQ(f.deltas[2].first, 4u);
    std::string error;
    auto again = ParseReplayFile(FormatReplayFile(f), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, f);
}

// One refused text. The name becomes part of the test's name, so it must be unique and made of
// letters and digits; error need only be a part of the message.
struct Malformed {
    const char* name;
    std::string text;
    const char* error;
};

// Returns Canonical with the first occurrence of from replaced. The words must occur in it:
// otherwise find gives npos and replace throws std::out_of_range.
std::string With(const std::string& from, const std::string& to) {
    std::string text = Canonical;
    size_t at = text.find(from);
    return text.replace(at, from.size(), to);
}

// A headless player program's run keeps its clocks to the frame clock, and names the levels the
// player played; its replay does the same.
TEST(ReplayFileTest, APlayerProgramsRunOnTheFrameClockSaysSoAndReadsBack) {
    std::string text = With("option attribution-delay 2\n",
                            "option attribution-delay 2\noption frame-clock\noption player 1-300\n");
    std::string error;
    auto file = ParseReplayFile(text, error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->options.frameClock);
    EXPECT_TRUE(file->options.player);
    EXPECT_EQ(file->options.playerFirst, 1);
    EXPECT_EQ(file->options.playerLast, 300);
    EXPECT_EQ(FormatReplayFile(*file), text);
    // The level of --level alone: no range.
    std::string level = With("option attribution-delay 2\n", "option attribution-delay 2\noption player\n");
    file = ParseReplayFile(level, error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(file->options.player);
    // A first level of 0 marks a player option without a range, and the writer then leaves the
    // range out again.
    EXPECT_EQ(file->options.playerFirst, 0);
    EXPECT_EQ(FormatReplayFile(*file), level);
    // Both numbers are valid here, but the range runs backwards, so it is refused too.
    EXPECT_FALSE(ParseReplayFile(With("option attribution-delay 2\n", "option attribution-delay 2\noption player 9-3\n"),
                                 error));
    EXPECT_THAT(error, HasSubstr("line 13: the player's levels \"9-3\" are not a range such as 1-300"));
    EXPECT_FALSE(ParseReplayFile(With("option attribution-delay 2\n",
                                      "option attribution-delay 2\noption frame-clock\noption frame-clock\n"),
                                 error));
    EXPECT_THAT(error, HasSubstr("line 14: a second option \"frame-clock\""));
}

class MalformedReplayFile : public ::testing::TestWithParam<Malformed> {};

// Checks the return value and the message together, so a text refused for some other reason than
// the intended one still fails.
TEST_P(MalformedReplayFile, IsRefusedWithItsLineAndReason) {
    std::string error;
    EXPECT_FALSE(ParseReplayFile(GetParam().text, error));
    EXPECT_THAT(error, HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedReplayFile,
    ::testing::Values(
        Malformed{"Empty", "", "it is empty"},
        Malformed{"NotARecording", "PK\x03\x04 zip\n", "line 1: this is not a Trayfall recording"},
        Malformed{"NewerVersion", With("trayfall-replay 1", "trayfall-replay 2"),
                  "line 1: the recording is of format version 2; this Trayfall reads version 1"},
        Malformed{"CutShort", Canonical.substr(0, Canonical.find("end 5")),
                  "it has no \"end\" line (the recording was cut short)"},
        Malformed{"NoSeed", With("seed 7\n", ""), "it has no \"seed\" line"},
        Malformed{"SeedTwice", With("seed 7\n", "seed 7\nseed 8\n"), "line 3: a second \"seed\" line"},
        Malformed{"SeedTooLarge", With("seed 7", "seed 4294967296"),
                  "line 2: the seed \"4294967296\" is not a whole number from 0 to 4294967295"},
        Malformed{"UnknownEntry", With("key 2 Enter", "tap 2 Enter"), "line 18: unknown entry \"tap\""},
        Malformed{"UnknownOption", With("option ads flaky", "option turbo"), "line 10: unknown option \"turbo\""},
        Malformed{"BadLanguage", With("zh_TW", "klingon"), "line 9: \"klingon\" is not a language and country"},
        Malformed{"BadAdFill", With("ads flaky", "ads sometimes"), "the ad fill \"sometimes\" is not ready, none or flaky"},
        Malformed{"NotANumber", With("0.33333334", "nan"), "line 14: the delta time \"nan\" is not a number from 0 to 60"},
        Malformed{"GapInFrameTimes", With("delta 4 2", "delta 5 1"),
                  "line 14: the delta times go on at frame 4, not 5"},
        Malformed{"FrameTimesShortOfTheEnd", With("end 5", "end 6"),
                  "the recording lasts 6 frames, but its delta times cover 5"},
        Malformed{"EventAfterTheEnd", With("pointer 3 -1", "pointer 9 -1"),
                  "line 21: an event at frame 9 lies after the last frame, 5"},
        Malformed{"FrameZero", With("key 2 Enter", "key 0 Enter"),
                  "line 18: the frame \"0\" is not a whole number from 1"},
        Malformed{"EarlierFrameAfterALaterOne", With("pointer 3 -1 100000 free", "pointer 1 -1 100000 free"),
                  "line 20: an event of frame 1 after one of frame 2 (events go in frame order)"},
        Malformed{"SecondPointerInAFrame", With("key 2 Enter", "pointer 1 0 0 free"),
                  "line 18: a second pointer in frame 1"},
        Malformed{"PauseAfterThePointer", With("key 2 Enter", "pause 1 off"),
                  "line 18: within a frame, events go in the order pause, screen, pointer, then keys and text"},
        Malformed{"PointerFlagsOutOfOrder", With("held pressed released", "held released pressed"),
                  "line 17: a pointer ends with \"pressed\", \"released\" or both, in that order"},
        Malformed{"CoordinateOutOfRange", With("10.5 20.25", "1e30 20.25"), "line 17: x \"1e30\" is not a number"},
        Malformed{"UnknownKey", With("key 2 Enter", "key 2 Hyper"), "line 18: unknown key \"Hyper\""},
        Malformed{"TextNotQuoted", With(R"("hé \"x\"\n")", "hello"), "line 19: the text is not a quoted text"},
        Malformed{"TextNotUtf8", With(R"("hé \"x\"\n")", "\"\xff\xfe\""),
                  "line 19: the text is not a well-formed quoted text"},
        Malformed{"ScreenWithoutSize", With("screen 1 540 960 2", "screen 1 540"), "line 16: the height is missing"},
        Malformed{"OptionAfterTheFrames", With("key 2 Enter", "option level 3"),
                  "line 18: an option after the first delta or event"},
        Malformed{"DigestNotHex", With("digest 0123", "digest XYZ3"), "line 22: the digest is not 64 lower-case"},
        Malformed{"LineAfterTheDigest", Canonical + "seed 1\n", "line 23: \"seed\" after the digest"},
        Malformed{"TrailingWords", With("end 5", "end 5 frames"), "line 21: unexpected \"frames\" at the end of the line"}),
    [](const auto& info) { return std::string(info.param.name); });

class ReplayFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the name, so each teardown must empty it for the next.
        dir = fs::path(::testing::TempDir()) / ("replayfile_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ReplayFileOnDisk, AFileThatIsNotThereOrNotARecordingIsNamedInTheError) {
    std::string error;
    EXPECT_FALSE(LoadReplayFile((dir / "missing.rec").string(), error));
    EXPECT_THAT(error, HasSubstr("cannot read the recording " + (dir / "missing.rec").string()));

    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(dir / "notes.txt") << "shopping list\n";
    // The loader puts the path in front of the parser's own message, line number included.
    EXPECT_FALSE(LoadReplayFile((dir / "notes.txt").string(), error));
    EXPECT_THAT(error, HasSubstr((dir / "notes.txt").string() + " is not a recording of this Trayfall: line 1: this is "
                                                                 "not a Trayfall recording"));
}

TEST_F(ReplayFileOnDisk, ASavedRecordingLoadsAsItWasAndLeavesNoTemporaryBehind) {
    std::string error;
    auto file = ParseReplayFile(Canonical, error);
    ASSERT_TRUE(file) << error;
    std::string path = (dir / "run.rec").string();
    ASSERT_TRUE(SaveReplayFile(*file, path, error)) << error;
    auto loaded = LoadReplayFile(path, error);
    ASSERT_TRUE(loaded) << error;
    // Compares the whole recording, so options, events and digest must survive the way through the
    // file as well.
    EXPECT_EQ(*loaded, *file);
    // No file with the .part suffix may remain beside the finished recording after a successful
    // save.
    EXPECT_FALSE(fs::exists(path + ".part"));
    // Saving does not create a missing folder; it returns false and gives the reason in error.
    EXPECT_FALSE(SaveReplayFile(*file, (dir / "no-such-folder" / "run.rec").string(), error));
    EXPECT_THAT(error, HasSubstr("cannot write the recording"));
}

} // namespace
