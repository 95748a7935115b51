// Reading the facts of audio files (WAV and Ogg Vorbis) without decoding them, and writing PCM WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct AudioFormatInfo {
    int frequency = 0; // samples per second
    int channels = 0;
    int64_t frames = 0; // samples per channel
    double Length() const { return frequency > 0 ? static_cast<double>(frames) / frequency : 0.0; }
};

namespace Wav {

// 16-bit PCM WAV of interleaved samples.
std::vector<uint8_t> Encode(const std::vector<int16_t>& interleaved, int channels, int frequency);

// The most channels a clip may have (what the mixer converts).
inline constexpr int MaxChannels = 8;

// Facts of a WAV (PCM, float or compressed, as SDL reads them) or an Ogg Vorbis file. False, with
// the reason in `error`, when the bytes are neither or are damaged: a WAV whose samples are cut
// short or absent, or one with more than MaxChannels channels, is refused.
bool Inspect(const std::vector<uint8_t>& bytes, AudioFormatInfo& info, std::string& error);

} // namespace Wav
} // namespace engine
