/*
 * Checks how clips are made from raw samples, a file path, packed resources and bytes in memory,
 * and that bad input is refused with an exact error text. Tone generates the samples and
 * Wav::Encode turns them into WAV bytes, which the tests write to disk, pass on directly or damage
 * first. Refusals are read back through a LogCapture created ahead of the failing call. The Ogg
 * test assembles its pages by hand and asks Wav::Inspect for the format, so it needs no playable
 * audio.
 */
#include "engine/audio/AudioClip.h"
#include "engine/audio/Wav.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace engine;

namespace {

// Interleaved samples, with the same sine value in each channel of a frame. The vector holds
// frames * channels values, so the playing time depends on frames alone: 12000 frames at 8000 Hz
// last 1.5 s in mono and in stereo.
std::vector<int16_t> Tone(int frames, int channels, float hz = 440, int frequency = 8000) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(
                static_cast<int16_t>(8000 * std::sin(2 * 3.14159265f * hz * static_cast<float>(i) / frequency)));
    return s;
}

TEST(AudioClip, SamplesBecomeAClipWithItsLength) {
    auto clip = AudioClip::FromSamples(Tone(12000, 2), 2, 8000, "tone");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "tone");
    EXPECT_FLOAT_EQ(clip->Length(), 1.5f);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 8000);
    // Counts frames, not single values: the vector passed in holds 24000 of them for two channels.
    EXPECT_EQ(clip->Samples(), 12000);
    EXPECT_NE(clip->Id(), AudioClip::FromSamples(Tone(10, 1), 1, 8000, "other")->Id());
}

TEST(AudioClip, LoadsAWavFileByPath) {
    auto path = std::filesystem::temp_directory_path() / "trayfall_audio_clip_test_click.wav";
    {
        auto bytes = Wav::Encode(Tone(2205, 1, 880, 22050), 1, 22050);
        // The stream closes at the end of this block, which flushes the bytes before Load opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto clip = AudioClip::Load(path.string());
    // Removed ahead of the assertion, because a failing ASSERT_TRUE returns from the test and
    // would leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "trayfall_audio_clip_test_click");
    // 2205 frames at 22050 Hz are 0.1 s.
    EXPECT_NEAR(clip->Length(), 0.1f, 1e-6f);
}

TEST(AudioClip, PackedResourcesLoadAsClips) {
    auto root = std::filesystem::temp_directory_path() / "trayfall_audio_clip_test_resources";
    std::filesystem::create_directories(root / "Sounds");
    {
        auto bytes = Wav::Encode(Tone(4000, 1), 1, 8000);
        std::ofstream out(root / "Sounds" / "Click.wav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The resource root is shared state, so it is kept here and put back before an assertion can
    // leave the test.
    auto oldRoot = Resources::Root();
    Resources::SetRoot(root);
    // Has to reach Sounds/Click.wav under the root, so the lookup must take a backslash as a
    // separator and supply the extension itself.
    auto clip = Resources::Load<AudioClip>("Sounds\\Click");
    Resources::SetRoot(oldRoot);
    std::filesystem::remove_all(root);
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
}

TEST(AudioClip, RejectsWhatIsNoSound) {
    LogCapture log;
    EXPECT_FALSE(AudioClip::Load("/nonexistent/dir/pop.wav"));
    EXPECT_TRUE(log.HasError("AudioClip::Load(): cannot open \"/nonexistent/dir/pop.wav\""));
    EXPECT_FALSE(AudioClip::FromBytes({'j', 'u', 'n', 'k'}, "junk"));
    EXPECT_TRUE(log.HasError("AudioClip::FromBytes(): \"junk\" is no sound: neither WAV nor Ogg Vorbis"));
    // 100 mono frames encode to a 44-byte header and 200 bytes of samples, so 30 bytes do not even
    // hold the header.
    auto damaged = Wav::Encode(Tone(100, 1), 1, 8000);
    damaged.resize(30); // the header breaks off
    EXPECT_FALSE(AudioClip::FromBytes(damaged, "cut"));
    EXPECT_TRUE(log.HasError("AudioClip::FromBytes(): \"cut\" is no sound: unreadable WAV"));
    // The frequency is valid here; the channel count of 0 is what gets refused.
    EXPECT_FALSE(AudioClip::FromSamples({}, 0, 8000, "empty"));
    EXPECT_TRUE(log.HasError("AudioClip::FromSamples(): \"empty\" needs channels and a frequency above 0"));
}

// One row of the parameterized test. The name becomes part of the test's name, so it may hold
// letters, digits and underscores only. The error is just the reason that follows "is no sound: ".
struct DamagedWav {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
};
// Shown by its name in test output.
void PrintTo(const DamagedWav& c, std::ostream* os) {
    *os << c.name;
}

// Works on its own copy of the bytes. The size must not exceed theirs, or resize would append
// zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// The data chunk's size set to 0xFFFFFFFF, a streamed file's "length unknown".
std::vector<uint8_t> UnknownLength(std::vector<uint8_t> bytes) {
    // Bytes 40 to 43 are the size field at the end of the 44-byte header, so the input must have
    // at least that many bytes.
    for (size_t i = 40; i < 44; ++i)
        bytes[i] = 0xFF;
    return bytes;
}

class DamagedWavTest : public ::testing::TestWithParam<DamagedWav> {};

// Each is refused with its reason instead of loading as a silent or wrongly long clip.
TEST_P(DamagedWavTest, IsNoSound) {
    LogCapture log;
    EXPECT_FALSE(AudioClip::FromBytes(GetParam().bytes, "clip"));
    EXPECT_TRUE(log.HasError(std::string("AudioClip::FromBytes(): \"clip\" is no sound: ") + GetParam().error))
        << (log.errors.empty() ? "" : log.errors[0]);
}

// 800 mono frames make 1600 bytes of samples behind a 44-byte header, so a cut at 44 leaves 0 of
// them and a cut at 144 leaves 100. The nine-channel file is whole, with 100 frames, so its
// channel count is the sole reason to refuse it.
INSTANTIATE_TEST_SUITE_P(
    AudioClip, DamagedWavTest,
    ::testing::Values(DamagedWav{"CutToItsHeader", Cut(Wav::Encode(Tone(800, 1), 1, 8000), 44),
                                 "WAV cut short (its samples hold 0 of 1600 bytes)"},
                      DamagedWav{"CutInItsSamples", Cut(Wav::Encode(Tone(800, 1), 1, 8000), 144),
                                 "WAV cut short (its samples hold 100 of 1600 bytes)"},
                      DamagedWav{"WithoutSamples", Wav::Encode({}, 1, 8000), "WAV without samples"},
                      DamagedWav{"OfUnknownLength", UnknownLength(Wav::Encode(Tone(800, 1), 1, 8000)),
                                 "WAV of unknown length (a streamed file's data size)"},
                      DamagedWav{"NineChannels", Wav::Encode(std::vector<int16_t>(9 * 100, 0), 9, 8000),
                                 "WAV with 9 channels (1 to 8 play)"}),
    [](const ::testing::TestParamInfo<DamagedWav>& info) { return std::string(info.param.name); });

TEST(AudioClip, OddChannelCountsKeepTheirLength) {
    for (int channels : {1, 2, 3, 5, 7, 8}) {
        // 8000 frames for each channel count, which is 1 s each time. With 3 channels that is
        // 24000 values, and a wrong frame size would show up as a different length.
        auto clip = AudioClip::FromBytes(Wav::Encode(std::vector<int16_t>(8000 * channels, 0), channels, 8000), "c");
        ASSERT_TRUE(clip) << channels;
        EXPECT_EQ(clip->Channels(), channels);
        EXPECT_DOUBLE_EQ(clip->Length(), 1.0) << channels;
    }
}

// An Ogg page: capture pattern, version, flags, granule position, serial, sequence, checksum, one
// segment, then the packet.
std::vector<uint8_t> OggPage(uint64_t granule, const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> p = {'O', 'g', 'g', 'S', 0, 0};
    // Low byte first: 44100 is 0xAC44 and becomes 0x44, 0xAC and six zeros.
    for (int i = 0; i < 8; ++i)
        p.push_back(static_cast<uint8_t>(granule >> (8 * i)));
    p.insert(p.end(), 12, 0); // serial, sequence, checksum
    p.push_back(1);
    // The packet's length has to fit one segment entry. It must stay below 255, since an entry of
    // 255 means that the packet goes on in the next segment.
    p.push_back(static_cast<uint8_t>(packet.size()));
    p.insert(p.end(), packet.begin(), packet.end());
    return p;
}

TEST(AudioClip, OggVorbisLengthComesFromItsLastPage) {
    std::vector<uint8_t> id = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
    for (uint32_t rate = 44100, i = 0; i < 4; ++i)
        id.push_back(static_cast<uint8_t>(rate >> (8 * i)));
    // Fills the packet up to the 30 bytes of a Vorbis identification header: 12 so far, 4 for the
    // rate and these 14.
    id.insert(id.end(), 14, 0);
    std::vector<uint8_t> bytes = OggPage(0, id);
    auto middle = OggPage(44100, std::vector<uint8_t>(40, 7));
    // The position counts frames from the start of the stream: 1345050 / 44100 = 30.5 s. The
    // length has to come from this page, although another one follows it.
    auto last = OggPage(44100 * 30 + 22050, std::vector<uint8_t>(40, 9));
    auto open = OggPage(~0ull, std::vector<uint8_t>(10, 3)); // ends no packet
    for (auto* page : {&middle, &last, &open})
        bytes.insert(bytes.end(), page->begin(), page->end());
    AudioFormatInfo info;
    std::string error;
    ASSERT_TRUE(Wav::Inspect(bytes, info, error)) << error;
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frequency, 44100);
    EXPECT_DOUBLE_EQ(info.Length(), 30.5);

    // The page header takes 27 bytes and one segment entry, so index 28 is the packet's first
    // byte, the 1 in front of "vorbis".
    bytes[27 + 1] = 'x'; // no longer a Vorbis stream
    EXPECT_FALSE(Wav::Inspect(bytes, info, error));
    EXPECT_EQ(error, "Ogg stream without a Vorbis identification header");
}

} // namespace
