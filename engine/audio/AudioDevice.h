// Where sounds go. The null device is in place until a real one opens (and stays when none can):
// it plays nothing, while audio sources keep their own playback time either way, so lengths, delays
// and loops behave alike with and without sound. The SDL2_mixer device plays through the sound card.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioClip;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // The device in use (the null device unless OpenSdl succeeded).
    static AudioDevice& Current();
    // Opens the sound card through SDL2_mixer. On failure (no audio device, a headless machine) the
    // null device stays, with a log line; returns whether sound is now real.
    static bool OpenSdl();
    // Back to the null device; voices of the closed device end.
    static void Close();
    // Counts device changes, so that sources notice that their voices belong to a closed device.
    static uint64_t Generation();

    virtual bool IsNull() const = 0;
    virtual std::string Name() const = 0;

    // Starts `clip` at `offset` seconds (of the clip) and returns a voice id, or 0 when it cannot play.
    virtual int Start(const AudioClip& clip, double offset, bool loop, float pitch, float volume) = 0;
    virtual void Stop(int voice) = 0;
    virtual void Pause(int voice) = 0;
    virtual void Resume(int voice) = 0;
    virtual void SetVolume(int voice, float volume) = 0;
    // Once per frame on the main thread (loops that started mid-clip wrap here).
    virtual void Poll() {}
    // The app went to the background (true) or came back.
    virtual void PauseAll(bool /*paused*/) {}
    // A clip goes away: voices playing it end and its decoded data is dropped.
    virtual void Forget(uint64_t /*clipId*/) {}
    // Voices playing now (for tests and the debug console).
    virtual int ActiveVoices() const = 0;
};

} // namespace engine
