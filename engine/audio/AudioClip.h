// A sound: the bytes of a WAV or Ogg Vorbis file and what they hold (length, rate, channels). The
// audio device decodes it when it first plays it; the null device only needs the length. Packed
// resources ending in .wav or .ogg load as clips (Resources::Load<AudioClip>("Sounds\\Click")).
#pragma once

#include "engine/audio/Wav.h"
#include "engine/io/Resources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip : public Asset {
public:
    // Null (with the reason in the error log) when the file cannot be read or is no sound.
    static std::shared_ptr<AudioClip> Load(const std::string& path);
    static std::shared_ptr<AudioClip> FromBytes(std::vector<uint8_t> bytes, std::string name);
    // 16-bit samples, interleaved by channel.
    static std::shared_ptr<AudioClip> FromSamples(const std::vector<int16_t>& interleaved, int channels, int frequency,
                                                  std::string name);

    ~AudioClip() override;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Seconds at pitch 1.
    float Length() const { return static_cast<float>(info_.Length()); }
    int Frequency() const { return info_.frequency; }
    int Channels() const { return info_.channels; }
    int64_t Samples() const { return info_.frames; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Unique for the process's life (devices key their decoded data by it).
    uint64_t Id() const { return id_; }

private:
    AudioClip(std::vector<uint8_t> bytes, std::string name, AudioFormatInfo info);
    std::vector<uint8_t> bytes_;
    AudioFormatInfo info_;
    uint64_t id_;
};

} // namespace engine
