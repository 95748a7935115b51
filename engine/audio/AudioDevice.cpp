/*
 * Plays clips through SDL2_mixer, or pretends to when no device is open. Start decodes a clip on
 * first use, caches it by clip id and pitch, and gives the sound a channel and a voice number; the
 * other calls take that number and ignore ones they no longer know. Poll must be called regularly,
 * since it retires finished voices and carries on loops that began mid-clip. OpenSdl and Close
 * swap the current device and raise the generation.
 */
#include "engine/audio/AudioDevice.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

// Start hands out rising numbers from 1, so callers see success and can run their usual logic
// without sound.
class NullDevice final : public AudioDevice {
public:
    bool IsNull() const override { return true; }
    std::string Name() const override { return "null"; }
    int Start(const AudioClip&, double, bool, float, float) override { return nextVoice_++; }
    void Stop(int) override {}
    void Pause(int) override {}
    void Resume(int) override {}
    void SetVolume(int, float) override {}
    int ActiveVoices() const override { return 0; }

private:
    int nextVoice_ = 1;
};

// One mixer channel per voice, chosen by us rather than by the mixer, so that a voice that ended on
// its own never hands its channel to a voice that a stale stop would then cut.
class SdlMixerDevice final : public AudioDevice {
public:
    SdlMixerDevice(int frequency, Uint16 format, int channels)
        : frequency_(frequency), format_(format), channels_(channels) {
        // Sized by the number of channels the mixer grants. An entry holds the owning voice, or 0
        // when free, which is why voice numbers start at 1.
        channelOwner_.assign(static_cast<size_t>(Mix_AllocateChannels(32)), 0);
    }

    // The order matters: channels stop before their memory goes, partial chunks go before the full
    // ones they point into, and the mixer closes before SDL's audio subsystem.
    ~SdlMixerDevice() override {
        Mix_HaltChannel(-1);
        for (auto& [id, v] : voices_)
            if (v.partial)
                Mix_FreeChunk(v.partial);
        voices_.clear();
        for (auto& [id, set] : chunks_)
            for (auto& [pitch, chunk] : set)
                Mix_FreeChunk(chunk);
        chunks_.clear();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool IsNull() const override { return false; }
    std::string Name() const override {
        const char* driver = SDL_GetCurrentAudioDriver();
        return std::string("SDL2_mixer (") + (driver ? driver : "?") + ")";
    }

    // Returns a voice number above 0, or 0 when nothing plays. The voice is recorded after the
    // mixer accepts it, so a failure leaves the channel free and has just the partial chunk to
    // undo.
    int Start(const AudioClip& clip, double offset, bool loop, float pitch, float volume) override {
        Mix_Chunk* full = ChunkFor(clip, pitch);
        if (!full)
            return 0;
        int channel = FreeChannel();
        if (channel < 0)
            return 0;
        Voice v;
        v.channel = channel;
        v.clipId = clip.Id();
        v.full = full;
        v.loop = loop;
        Uint32 frameBytes = FrameBytes();
        // Offsets are in clip seconds; a pitched chunk runs 1/pitch as long.
        auto frames = static_cast<Uint32>(std::max(0.0, offset / std::max(pitch, 0.01f)) * frequency_);
        // Whole frames keep left and right in place. At 44100 Hz in 16-bit stereo, an offset of 1
        // s at pitch 2 skips 22050 frames, or 88200 bytes.
        Uint32 skip = std::min(frames * frameBytes, full->alen - full->alen % frameBytes);
        Mix_Chunk* first = full;
        // The offset lies at or past the end: a single play has nothing left, and a loop starts
        // from the beginning.
        if (skip >= full->alen) {
            if (!loop)
                return 0;
            skip = 0;
        }
        if (skip > 0) {
            // A second chunk header over the same samples, without a copy. The mixer does not own
            // that buffer, so freeing the partial chunk leaves the full one intact.
            v.partial = Mix_QuickLoad_RAW(full->abuf + skip, full->alen - skip);
            first = v.partial;
            v.wrapPending = loop;
        }
        Mix_Volume(channel, ToMixVolume(volume));
        // -1 repeats forever. A partial chunk plays once even for a loop, or the loop would repeat
        // just the tail; Poll then switches to the whole clip.
        if (Mix_PlayChannel(channel, first, loop && !v.partial ? -1 : 0) < 0) {
            Log::Error(std::string("AudioDevice::Start(): \"") + clip.Name() + "\" does not play: " + Mix_GetError());
            if (v.partial)
                Mix_FreeChunk(v.partial);
            return 0;
        }
        int id = nextVoice_++;
        channelOwner_[static_cast<size_t>(channel)] = id;
        voices_[id] = v;
        return id;
    }

    // The channel halts first, because Release frees a partial chunk it may still be reading.
    void Stop(int voice) override {
        auto it = voices_.find(voice);
        if (it == voices_.end())
            return;
        Mix_HaltChannel(it->second.channel);
        Release(it);
    }

    void Pause(int voice) override {
        if (auto it = voices_.find(voice); it != voices_.end()) {
            Mix_Pause(it->second.channel);
            it->second.paused = true;
        }
    }

    // While the application is paused this just clears the flag, and PauseAll(false) starts the
    // channel later.
    void Resume(int voice) override {
        if (auto it = voices_.find(voice); it != voices_.end()) {
            it->second.paused = false;
            if (!appPaused_)
                Mix_Resume(it->second.channel);
        }
    }

    void SetVolume(int voice, float volume) override {
        if (auto it = voices_.find(voice); it != voices_.end())
            Mix_Volume(it->second.channel, ToMixVolume(volume));
    }

    // Finds voices whose channel has gone quiet. Paused ones are passed over, so they keep their
    // channel and number.
    void Poll() override {
        for (auto it = voices_.begin(); it != voices_.end();) {
            Voice& v = it->second;
            if (v.paused || appPaused_ || Mix_Playing(v.channel)) {
                ++it;
                continue;
            }
            // The partial chunk stays allocated until Release, although it is no longer played.
            if (v.wrapPending) {
                // The first lap started mid-clip; the rest loop over the whole clip.
                v.wrapPending = false;
                Mix_PlayChannel(v.channel, v.full, -1);
                ++it;
                continue;
            }
            it = Release(it);
        }
    }

    // The voices' own paused flags are left alone, so a sound paused by itself stays paused when
    // the application comes back.
    void PauseAll(bool paused) override {
        appPaused_ = paused;
        for (auto& [id, v] : voices_) {
            if (paused)
                Mix_Pause(v.channel);
            else if (!v.paused)
                Mix_Resume(v.channel);
        }
    }

    // Voices go before chunks: a loop still waiting for its second lap would otherwise hand a
    // freed chunk to the mixer in Poll.
    void Forget(uint64_t clipId) override {
        for (auto it = voices_.begin(); it != voices_.end();) {
            if (it->second.clipId == clipId) {
                Mix_HaltChannel(it->second.channel);
                it = Release(it);
            } else {
                ++it;
            }
        }
        if (auto it = chunks_.find(clipId); it != chunks_.end()) {
            for (auto& [pitch, chunk] : it->second)
                Mix_FreeChunk(chunk);
            chunks_.erase(it);
        }
    }

    // Asks the mixer, so a voice that has ended but has not yet been polled is not counted.
    int ActiveVoices() const override {
        int n = 0;
        for (auto& [id, v] : voices_)
            if (Mix_Playing(v.channel))
                ++n;
        return n;
    }

private:
    struct Voice {
        int channel = -1;
        uint64_t clipId = 0;
        // Borrowed from chunks_, which frees it; partial belongs to the voice.
        Mix_Chunk* full = nullptr;
        Mix_Chunk* partial = nullptr; // the rest of the clip after a start offset
        bool loop = false;
        bool wrapPending = false;
        bool paused = false;
    };

    // Maps 0 to 1 onto the mixer's 0 to 128, so 0.5 becomes 64; values outside are clamped.
    static int ToMixVolume(float v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }

    // 16-bit stereo gives 16 / 8 * 2 = 4 bytes.
    Uint32 FrameBytes() const { return static_cast<Uint32>(SDL_AUDIO_BITSIZE(format_) / 8 * channels_); }

    // Forgets a voice whose channel is already silent and returns the next iterator, so callers
    // can erase while looping.
    std::map<int, Voice>::iterator Release(std::map<int, Voice>::iterator it) {
        Voice& v = it->second;
        if (v.channel >= 0 && static_cast<size_t>(v.channel) < channelOwner_.size() &&
            channelOwner_[static_cast<size_t>(v.channel)] == it->first)
            channelOwner_[static_cast<size_t>(v.channel)] = 0;
        if (v.partial)
            Mix_FreeChunk(v.partial);
        return voices_.erase(it);
    }

    // Does not reserve the channel; Start does that once playback begins. With all 32 taken, the
    // mixer is asked for 64 and channel 32 is returned.
    int FreeChannel() {
        for (size_t i = 0; i < channelOwner_.size(); ++i)
            if (channelOwner_[i] == 0)
                return static_cast<int>(i);
        size_t n = channelOwner_.size();
        int got = Mix_AllocateChannels(static_cast<int>(n * 2));
        channelOwner_.resize(static_cast<size_t>(got), 0);
        return static_cast<size_t>(got) > n ? static_cast<int>(n) : -1;
    }

    // The clip decoded to the device's format, resampled for pitches other than 1.
    Mix_Chunk* ChunkFor(const AudioClip& clip, float pitch) {
        auto& set = chunks_[clip.Id()];
        // Pitch is cached in whole percent, so 1.254 and 1.25 share key 125. The clamp limits one
        // clip to keys 5 to 400.
        int key = static_cast<int>(std::lround(std::clamp(pitch, 0.05f, 4.0f) * 100));
        if (auto it = set.find(key); it != set.end())
            return it->second;
        Mix_Chunk* base = nullptr;
        // Key 100 is the clip as decoded, and other pitches are made from it, so the file is
        // decoded once.
        if (auto it = set.find(100); it != set.end()) {
            base = it->second;
        } else {
            const auto& bytes = clip.Bytes();
            SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            // The 1 makes the mixer close rw, even when decoding fails.
            base = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
            if (!base) {
                Log::Error("AudioDevice::Start(): cannot decode \"" + clip.Name() + "\": " + Mix_GetError());
                return nullptr;
            }
            set[100] = base;
        }
        // Resample handles signed 16-bit samples alone; in another format the clip plays at its
        // normal pitch.
        if (key == 100 || SDL_AUDIO_BITSIZE(format_) != 16 || !SDL_AUDIO_ISSIGNED(format_))
            return base;
        set[key] = Resample(base, key / 100.0f);
        return set[key];
    }

    // Linear resampling of 16-bit frames: the chunk plays `pitch` times as fast.
    Mix_Chunk* Resample(const Mix_Chunk* src, float pitch) {
        int ch = channels_;
        size_t inFrames = src->alen / (2 * static_cast<size_t>(ch));
        auto outFrames = static_cast<size_t>(static_cast<double>(inFrames) / pitch);
        auto* out = static_cast<Uint8*>(SDL_malloc(std::max<size_t>(outFrames, 1) * 2 * static_cast<size_t>(ch)));
        const auto* in = reinterpret_cast<const Sint16*>(src->abuf);
        auto* dst = reinterpret_cast<Sint16*>(out);
        for (size_t f = 0; f < outFrames; ++f) {
            double pos = static_cast<double>(f) * pitch;
            auto i0 = static_cast<size_t>(pos);
            // The last frame has no successor, so it blends with itself.
            size_t i1 = std::min(i0 + 1, inFrames - 1);
            double u = pos - static_cast<double>(i0);
            for (int c = 0; c < ch; ++c)
                dst[f * static_cast<size_t>(ch) + static_cast<size_t>(c)] =
                    static_cast<Sint16>(in[i0 * static_cast<size_t>(ch) + static_cast<size_t>(c)] * (1 - u) +
                                        in[i1 * static_cast<size_t>(ch) + static_cast<size_t>(c)] * u);
        }
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(out, static_cast<Uint32>(outFrames * 2 * static_cast<size_t>(ch)));
        // Mix_QuickLoad_RAW marks the buffer as not its own, so without this line Mix_FreeChunk
        // would leak it. The buffer comes from SDL_malloc to suit that release.
        if (chunk)
            chunk->allocated = 1; // the mixer frees the buffer with the chunk
        return chunk;
    }

    int frequency_;
    Uint16 format_;
    int channels_;
    bool appPaused_ = false;
    int nextVoice_ = 1;
    std::vector<int> channelOwner_;
    std::map<int, Voice> voices_;
    // Clip id, then pitch in percent. Owns its chunks until Forget or the destructor frees them.
    std::unordered_map<uint64_t, std::map<int, Mix_Chunk*>> chunks_;
};

// Both devices live for the process: clips may be freed during static destruction.
NullDevice* nullDevice = new NullDevice();
AudioDevice* current = nullDevice;
// Voice numbers start again at 1 on a new mixer device, so a change here tells a holder that its
// numbers belong to an earlier one.
uint64_t generation = 1;

} // namespace

AudioDevice& AudioDevice::Current() {
    return *current;
}
uint64_t AudioDevice::Generation() {
    return generation;
}

// Does nothing but return true when a device is already open. On failure the null device stays
// current and what was started is shut down again.
bool AudioDevice::OpenSdl() {
    if (!current->IsNull())
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Info(std::string("AudioDevice::OpenSdl(): no audio (") + SDL_GetError() + "); sounds stay silent");
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    // Buffers of 1024 frames last about 23 ms at 44100 Hz. Rate and channel count may differ from
    // the request but the sample format may not, which keeps the 16-bit resampling usable.
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        Log::Info(std::string("AudioDevice::OpenSdl(): no audio device (") + Mix_GetError() + "); sounds stay silent");
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // Offsets and frame sizes must use what was actually opened, not what was requested.
    Mix_QuerySpec(&frequency, &format, &channels);
    current = new SdlMixerDevice(frequency, format, channels);
    ++generation;
    Log::Info("AudioDevice::OpenSdl(): playing through " + current->Name());
    return true;
}

// Voices and decoded chunks go with the device. Clips that die later reach the null device through
// Current.
void AudioDevice::Close() {
    if (current->IsNull())
        return;
    delete current;
    current = nullDevice;
    ++generation;
}

} // namespace engine
