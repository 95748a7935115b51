// A player of one clip at a time on a node. Playback time is kept here, advanced by the frame's real
// time (pauses of the game's time scale do not stop sounds), so that on the null device lengths,
// delays and loops behave exactly as with sound. Disabling the source stops it.
#pragma once

#include "engine/core/Component.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioClip;

class AudioSource : public Component {
public:
    enum class State { Stopped, Delayed, Playing, Paused };

    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
    // A new clip stops the old one.
    void SetClip(std::shared_ptr<AudioClip> clip);
    // The clip as a packed resource name (prefabs name clips this way); empty for none.
    std::string ClipName() const;
    void SetClipName(std::string name);
    bool Loop() const { return loop_; }
    void SetLoop(bool loop);
    // Playback speed (and pitch); 1 is as recorded. Kept within 0.05 .. 4.
    float Pitch() const { return pitch_; }
    void SetPitch(float pitch);
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    // A factor on the volume, 0..1, set apart from it (the player's volume for what the source
    // plays), so that fades of the volume keep to it. 1 unless set.
    float Gain() const { return gain_; }
    void SetGain(float gain);
    bool Mute() const { return mute_; }
    void SetMute(bool mute);

    // From the start of the clip.
    void Play();
    // From the start, after `delay` seconds (at once when 0 or less).
    void PlayDelayed(float delay);
    void Pause();
    void UnPause();
    void Stop();
    // Playing, or waiting for its delay.
    bool IsPlaying() const { return state_ == State::Playing || state_ == State::Delayed; }
    State GetState() const { return state_; }
    // Position in the clip, in clip seconds.
    float Time() const { return static_cast<float>(time_); }
    void SetTime(float seconds);

    // Moves playback on by `dt` real seconds (the runtime does this once per frame).
    void Advance(double dt);

    void OnDisable() override;

private:
    void StartVoice();
    void StopVoice();
    bool VoiceValid() const;
    void Register();
    void Unregister();
    float EffectiveVolume() const { return mute_ ? 0.0f : volume_ * gain_; }

    std::shared_ptr<AudioClip> clip_;
    bool loop_ = false;
    float pitch_ = 1;
    float volume_ = 1;
    float gain_ = 1;
    bool mute_ = false;
    State state_ = State::Stopped;
    State pausedFrom_ = State::Stopped;
    double time_ = 0;
    double delayLeft_ = 0;
    int voice_ = 0;
    uint64_t voiceGeneration_ = 0;
    bool registered_ = false;
};

} // namespace engine
