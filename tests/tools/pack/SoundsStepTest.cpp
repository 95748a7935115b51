// trayfall-pack sounds: the twelve synthesised clips and the table check.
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

// Runs the sounds pack step, which synthesises its clips, and measures the WAV files it writes:
// format, length, loudness, peak and how they end. The sound table is the only content it is
// given, and the last test replaces that table to see a bad row refused. Clip and Samples give the
// tests the path and the raw samples of a clip by name, while the engine's own loader confirms the
// format.
class SoundsStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("trayfall-soundsstep-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "content" / "tables");
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "tables" / "SoundInfo.json",
                 root / "content" / "tables" / "SoundInfo.json");
    }
    void TearDown() override { fs::remove_all(root); }

    int Run() {
        out.str("");
        err.str("");
        pack::PackContext ctx{root / "content", root / "assets", buildsettings::TableKey, {}, out, err};
        return pack::PackSteps().at("sounds").run(ctx);
    }
    fs::path Clip(const std::string& name) { return root / "assets" / "Resources" / "Sounds" / (name + ".wav"); }
    // Skips a 44-byte WAV header and reads the rest as 16-bit samples in the machine's own byte
    // order. A file of 44,144 bytes gives (44144 - 44) / 2 = 22050 samples, one second at this
    // rate. The size is unsigned, so the file must exist and hold at least its header.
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

// The keys are the file names without extension. Taking the values from SoundType means that a
// constant renamed or removed there stops this file from compiling.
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
};

TEST_F(SoundsStepTest, MakesTwelveDistinctAudibleClips) {
    ASSERT_EQ(Run(), 0) << err.str();
    // Holds whole sample lists, so two identical clips count once and the size falls short of the
    // number of sounds.
    std::set<std::vector<int16_t>> distinct;
    for (auto& [name, number] : kSounds) {
        SCOPED_TRACE(name);
        auto clip = engine::AudioClip::Load(Clip(name).string());
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->Frequency(), 22050);
        EXPECT_EQ(clip->Channels(), 1);
        if (name == "BGMain")
            EXPECT_NEAR(clip->Length(), 30.0f, 0.5f);
        else
            EXPECT_LT(clip->Length(), 2.0f);
        auto s = Samples(name);
        // A double, because one squared sample can exceed a thousand million and the music has
        // about 30 * 22050 = 661,500 of them, far too much for an int.
        double energy = 0;
        int peak = 0;
        for (int16_t v : s) {
            energy += static_cast<double>(v) * v;
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        // The root of the mean square, so a single loud click in a silent clip is not enough. A
        // plain sine wave needs a peak of about 1414 to reach 1000.
        EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 1000) << "audible";
        EXPECT_LT(peak, 32000) << "not clipped";
        distinct.insert(s);
    }
    EXPECT_EQ(distinct.size(), kSounds.size());
    // Short effects end in silence; the music ends where it starts again.
    auto click = Samples("Click");
    EXPECT_LT(std::abs(click.back()), 200);
    auto music = Samples("BGMain");
    // Bounds the jump heard when the loop starts over: the last and first samples may differ by
    // less than 2000.
    EXPECT_LT(std::abs(music.back() - music.front()), 2000);
}

TEST_F(SoundsStepTest, SameContentWritesTheSameBytesAndLeavesFilesAlone) {
    ASSERT_EQ(Run(), 0);
    auto before = Samples("Star");
    auto stamp = fs::last_write_time(Clip("Star"));
    ASSERT_EQ(Run(), 0);
    // Compares the sound data, which a generator with a changing seed would fail, and then the
    // write time, which a needless rewrite would change.
    EXPECT_EQ(Samples("Star"), before);
    EXPECT_EQ(fs::last_write_time(Clip("Star")), stamp);
}

TEST_F(SoundsStepTest, TableRowNamingAnUnknownClipFailsTheStep) {
    // Row 1 names a real clip, so only row 13 can cause the failure. The doubled backslash is
    // JSON's escape for one, and the doubled one in the expected text is C++'s, so both mean a
    // single backslash.
    std::ofstream(root / "content" / "tables" / "SoundInfo.json")
        << R"({"data": [{"id": 1, "filePath": "Sounds\\BGMain", "delayTime": 0}, )"
        << R"({"id": 13, "filePath": "Sounds\\Trumpet", "delayTime": 0}]})";
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr("SoundInfo.json: sound 13 names \"Sounds\\Trumpet\", which is no clip of the "
                                     "sounds step (Sounds\\<SoundType name>)"));
}

} // namespace
