/*
 * Makes sound clips from files, bytes in memory or raw samples. All three routes end in FromBytes,
 * which inspects the data before a clip exists, so a clip has a known format. The encoded bytes
 * stay in the clip for the audio device to decode.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {
namespace {
// Ids start at 1 and are not reused, so a new clip cannot pick up decoded data cached for a dead
// one.
std::atomic<uint64_t> nextClipId{1};

// Runs during static initialisation, so the loader is in place without a call from elsewhere.
const bool registered = [] {
    Resources::RegisterLoader(
        typeid(AudioClip), {".wav", ".ogg"},
        [](const std::filesystem::path& file) -> std::shared_ptr<Asset> { return AudioClip::Load(file.string()); });
    return true;
}();
} // namespace

AudioClip::AudioClip(std::vector<uint8_t> bytes, std::string name, AudioFormatInfo info)
    : bytes_(std::move(bytes)), info_(info), id_(nextClipId++) {
    SetName(std::move(name));
}

// Stops voices still playing this clip and drops its decoded data, which is keyed by the id.
AudioClip::~AudioClip() {
    AudioDevice::Current().Forget(id_);
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("AudioClip::Load(): cannot open \"" + path + "\"");
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log::Error("AudioClip::Load(): cannot read \"" + path + "\"");
        return nullptr;
    }
    return FromBytes(std::move(bytes), std::filesystem::path(path).stem().string());
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::vector<uint8_t> bytes, std::string name) {
    AudioFormatInfo info;
    std::string error;
    if (!Wav::Inspect(bytes, info, error)) {
        Log::Error("AudioClip::FromBytes(): \"" + name + "\" is no sound: " + error);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(bytes), std::move(name), info));
}

// Wraps the samples as a WAV in memory, so they pass the same inspection as a file.
std::shared_ptr<AudioClip> AudioClip::FromSamples(const std::vector<int16_t>& interleaved, int channels, int frequency,
                                                  std::string name) {
    if (channels <= 0 || frequency <= 0) {
        Log::Error("AudioClip::FromSamples(): \"" + name + "\" needs channels and a frequency above 0");
        return nullptr;
    }
    return FromBytes(Wav::Encode(interleaved, channels, frequency), std::move(name));
}

} // namespace engine
