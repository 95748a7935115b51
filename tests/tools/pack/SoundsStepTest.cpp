// trayfall-pack sounds: the synthesised clips at one loudness, the music from its score, and the
// table check.
#include "engine/audio/AudioClip.h"
#include "engine/io/Resources.h"
#include "game/foundation/SoundType.h"
#include "tools/pack/PackStep.h"
#include "trayfall/BuildSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Runs the "sounds" pack step on a temporary copy of the sound content and examines the WAV files
// it writes. Run() fills root/assets, after which the tests read a clip through engine::AudioClip
// for its format and through Samples() for its raw values, which Loudness() then measures. The
// failure tests overwrite the score or the sound table before Run() and look for the message in
// err.
class SoundsStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("trayfall-soundsstep-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "content" / "tables");
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "tables" / "SoundInfo.json",
                 root / "content" / "tables" / "SoundInfo.json");
        // Without the recursive option this copies the files directly inside the folder and no
        // subfolders.
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "sounds", root / "content" / "sounds");
    }
    void TearDown() override { fs::remove_all(root); }

    int Run() {
        out.str("");
        err.str("");
        pack::PackContext ctx{root / "content", root / "assets", buildsettings::TableKey, {}, out, err};
        return pack::PackSteps().at("sounds").run(ctx);
    }
    fs::path Clip(const std::string& name) { return root / "assets" / "Resources" / "Sounds" / (name + ".wav"); }
    // Skips a 44-byte header and reads the rest as 16-bit samples, so a mono clip of 4410 frames
    // is a file of 8864 bytes. Stereo values come interleaved, left then right. Call it only after
    // a successful Run(), since the size arithmetic needs a file at least as long as the header.
    std::vector<int16_t> Samples(const std::string& name) {
        std::ifstream in(Clip(name), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s((bytes.size() - 44) / 2);
        std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
        return s;
    }

    fs::path root;
    std::ostringstream out, err;
};

// The tests go by the names and by the size of this map, so a new clip is tested only once it has
// a row here. Naming the SoundType constants makes the build fail if one is removed.
const std::map<std::string, int> kSounds = {
    {"BGMain", SoundType::BGMain},
    {"Click", SoundType::Click},
    {"RemoveOneGroup", SoundType::RemoveOneGroup},
    {"Star", SoundType::Star},
    {"PassLevel", SoundType::PassLevel},
    {"CountDown", SoundType::CountDown},
    {"GameFailed", SoundType::GameFailed},
    {"OpenBox", SoundType::OpenBox},
    {"Freezen", SoundType::Freezen},
    {"CostCoin", SoundType::CostCoin},
    {"GetCoin", SoundType::GetCoin},
    {"StrengthFlyEnd", SoundType::StrengthFlyEnd},
    {"ItemTap", SoundType::ItemTap},
    {"ItemLand", SoundType::ItemLand},
};

// The loudness the step holds every clip to: RMS of the loudest 0.4 s (the whole clip when
// shorter), both channels, as a share of full scale.
double Loudness(const std::vector<int16_t>& interleaved, int channels, int rate) {
    size_t frames = interleaved.size() / static_cast<size_t>(channels);
    // At 44100 Hz the window is 17640 frames and moves on by 441. For a shorter clip the window
    // equals the clip, so the loop below measures it once.
    size_t window = std::min(frames, static_cast<size_t>(0.4 * rate)), hop = static_cast<size_t>(0.01 * rate);
    double loudest = 0;
    for (size_t start = 0; start + window <= frames; start += hop) {
        double sum = 0;
        // Frames become sample indexes by multiplying with the channel count: frame 441 of a
        // stereo clip starts at sample 882.
        for (size_t i = start * channels; i < (start + window) * channels; ++i)
            sum += std::pow(interleaved[i] / 32767.0, 2);
        // Plain sums can be compared because the windows are equally long; the division comes once
        // at the end. A constant sample value near 16384 gives about 0.5.
        loudest = std::max(loudest, sum);
    }
    return std::sqrt(loudest / static_cast<double>(window * channels));
}

TEST_F(SoundsStepTest, MakesDistinctClipsAtOneLoudness) {
    ASSERT_EQ(Run(), 0) << err.str();
    // Equal clips collapse into one entry, so two sounds with the same samples make the final size
    // check fail.
    std::set<std::vector<int16_t>> distinct;
    for (auto& [name, number] : kSounds) {
        SCOPED_TRACE(name);
        auto clip = engine::AudioClip::Load(Clip(name).string());
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->Frequency(), 44100);
        bool music = name == "BGMain";
        EXPECT_EQ(clip->Channels(), music ? 2 : 1);
        if (music)
            EXPECT_GE(clip->Length(), 90.0f);
        else
            EXPECT_LT(clip->Length(), 2.0f);
        auto s = Samples(name);
        EXPECT_NEAR(Loudness(s, clip->Channels(), 44100), 0.16, 0.01) << "every clip as loud as the others";
        int peak = 0;
        for (int16_t v : s)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_LT(peak, 32000) << "not clipped";
        distinct.insert(s);
    }
    EXPECT_EQ(distinct.size(), kSounds.size());
    // Short effects end in silence; the music ends where it starts again, on both channels.
    auto click = Samples("ItemTap");
    // Under 200 of 32767 is below one percent of full scale, so the effect stops without a click.
    EXPECT_LT(std::abs(click.back()), 200);
    auto music = Samples("BGMain");
    // The last frame is compared with the first, left channel here and right below, because a
    // large jump between them would be heard where the music loops.
    EXPECT_LT(std::abs(music[music.size() - 2] - music[0]), 2000);
    EXPECT_LT(std::abs(music[music.size() - 1] - music[1]), 2000);
    // Samples 1000 and 1001 are the left and right values of frame 500; a mono tune copied to both
    // channels would make them equal.
    EXPECT_NE(music[1000], music[1001]) << "two channels of their own";
    // The triple layers a crunch and a sparkle over about 0.4 s.
    EXPECT_NEAR(engine::AudioClip::Load(Clip("RemoveOneGroup").string())->Length(), 0.45f, 0.05f);
}

TEST_F(SoundsStepTest, AScoreThatCannotBePlayedFailsTheStepWithItsPlace) {
    auto write = [&](const std::string& text) { std::ofstream(root / "content" / "sounds" / "Music.json") << text; };
    // A dot fills an eighth just as a note does, so this bar holds seven. The next score has eight
    // entries and so gets past the count to the bad note name.
    write(R"({"tempo": 96, "sections": {"A": [["C", "E5 . G5 . C6 . B5"]]}, "form": ["A"]})");
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr("sounds/Music.json: A bar 1: the melody needs eight eighths, not 7"));
    write(R"({"tempo": 96, "sections": {"A": [["C", "E5 . G5 . C6 . B5 H5"]]}, "form": ["A"]})");
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr("sounds/Music.json: A bar 1: \"H5\" is no note (such as \"E5\" or \"F#4\")"));
    write(R"({"tempo": 96, "sections": {}, "form": ["B"]})");
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr("sounds/Music.json: the form names \"B\", which is no section"));
}

TEST_F(SoundsStepTest, SameContentWritesTheSameBytesAndLeavesFilesAlone) {
    ASSERT_EQ(Run(), 0);
    auto before = Samples("Star");
    auto stamp = fs::last_write_time(Clip("Star"));
    ASSERT_EQ(Run(), 0);
    // Equal samples alone would also pass if the file were rewritten with the same content; the
    // time stamp below rules that out.
    EXPECT_EQ(Samples("Star"), before);
    EXPECT_EQ(fs::last_write_time(Clip("Star")), stamp);
}

TEST_F(SoundsStepTest, TableRowNamingAnUnknownClipFailsTheStep) {
    // Row 1 names a real clip, so the message has to single out sound 13. The doubled backslash is
    // a JSON escape here and a C++ escape in the expected text; both stand for one backslash.
    std::ofstream(root / "content" / "tables" / "SoundInfo.json")
        << R"({"data": [{"id": 1, "filePath": "Sounds\\BGMain", "delayTime": 0}, )"
        << R"({"id": 13, "filePath": "Sounds\\Trumpet", "delayTime": 0}]})";
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr("SoundInfo.json: sound 13 names \"Sounds\\Trumpet\", which is no clip of the "
                                     "sounds step (Sounds\\<SoundType name>)"));
}

} // namespace
