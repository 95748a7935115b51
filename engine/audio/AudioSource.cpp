/*
 * Advances each source's playback position by unscaled frame time and keeps a device voice in step
 * with it. Play and PlayDelayed register the source with its runtime's manager, whose Animate hook
 * calls Advance until Stop takes the source out again. State, position and remaining delay live in
 * the source; the voice only follows, and is started anew from the current position when loop,
 * pitch or position changes during play. A source whose voice could not start still runs through
 * its clip in silence.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {
// Delays and lengths are floats, frame times sums of floats: within this, a moment has come.
constexpr double Slack = 1e-6;

// The sources of one runtime that have something to play, moved on at its animation step by the
// frame's real time. Owned by that hook, so it goes away with the runtime.
class AudioManager {
public:
    explicit AudioManager(Runtime& rt) : runtime_(rt) {
        Registry().emplace_back(&rt, this);
        pauseListener_ = rt.AddPauseListener([](bool paused) { AudioDevice::Current().PauseAll(paused); });
    }
    ~AudioManager() {
        std::erase_if(Registry(), [this](auto& p) { return p.second == this; });
    }

    // Finds the runtime's manager or makes it on first use. The hook's lambda holds the shared
    // pointer, while the registry keeps a raw one that the destructor takes out.
    static AudioManager& Of(Runtime& rt) {
        for (auto& [r, m] : Registry())
            if (r == &rt)
                return *m;
        auto manager = std::make_shared<AudioManager>(rt);
        rt.AddHook(FrameHook::Animate, [manager](float) { manager->Update(); });
        return *manager;
    }

    void Add(AudioSource* s) { sources_.push_back(s); }
    void Remove(AudioSource* s) {
        auto it = std::find(sources_.begin(), sources_.end(), s);
        // The slot is emptied, not erased, because a clip that ends inside Advance arrives here
        // while Update is still walking the list by index. Update closes the gaps after its loop.
        if (it != sources_.end()) {
            *it = nullptr;
            holes_ = true;
        }
    }

    void Update() {
        double dt = runtime_.Time().unscaledDeltaTime;
        // The count is taken before the loop, so a source added during it first advances on the
        // next frame.
        size_t n = sources_.size();
        for (size_t i = 0; i < n; ++i)
            if (AudioSource* s = sources_[i])
                s->Advance(dt);
        if (holes_) {
            std::erase(sources_, nullptr);
            holes_ = false;
        }
        AudioDevice::Current().Poll();
    }

private:
    static std::vector<std::pair<Runtime*, AudioManager*>>& Registry() {
        static std::vector<std::pair<Runtime*, AudioManager*>> registry;
        return registry;
    }
    Runtime& runtime_;
    std::vector<AudioSource*> sources_;
    bool holes_ = false;
    int pauseListener_ = 0;
};

} // namespace

AudioSource::~AudioSource() {
    StopVoice();
    Unregister();
}

void AudioSource::Register() {
    if (registered_ || !Control()->alive)
        return;
    AudioManager::Of(GetNode().GetRuntime()).Add(this);
    registered_ = true;
}

void AudioSource::Unregister() {
    // A source that never registered leaves here before its node is touched, which matters in the
    // destructor.
    if (!registered_)
        return;
    registered_ = false;
    AudioManager::Of(GetNode().GetRuntime()).Remove(this);
}

// Voice ids mean something only to the device that gave them; after a device change the same
// number could belong to another voice, so the generation must match too.
bool AudioSource::VoiceValid() const {
    return voice_ != 0 && voiceGeneration_ == AudioDevice::Generation();
}

void AudioSource::StartVoice() {
    StopVoice();
    if (!clip_)
        return;
    voice_ = AudioDevice::Current().Start(*clip_, time_, loop_, pitch_, EffectiveVolume());
    voiceGeneration_ = AudioDevice::Generation();
}

void AudioSource::StopVoice() {
    if (VoiceValid())
        AudioDevice::Current().Stop(voice_);
    voice_ = 0;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_)
        return;
    Stop();
    clip_ = std::move(clip);
}

std::string AudioSource::ClipName() const {
    return clip_ ? clip_->Name() : std::string();
}

void AudioSource::SetClipName(std::string name) {
    if (name.empty()) {
        SetClip(nullptr);
        return;
    }
    auto clip = Resources::Load<AudioClip>(name);
    if (!clip)
        Log::Error("AudioSource::SetClipName(): no sound resource \"" + name + "\"");
    // After a failed load this passes null, so the previous clip stops and is let go.
    SetClip(std::move(clip));
}

void AudioSource::SetLoop(bool loop) {
    if (loop_ == loop)
        return;
    loop_ = loop;
    if (state_ == State::Playing)
        StartVoice(); // the device plays on from where the source is
}

void AudioSource::SetPitch(float pitch) {
    // NaN and infinities become 1 before the clamp, which would let NaN through; 10 becomes 4.
    pitch = std::clamp(std::isfinite(pitch) ? pitch : 1.0f, 0.05f, 4.0f);
    if (pitch_ == pitch)
        return;
    pitch_ = pitch;
    if (state_ == State::Playing)
        StartVoice();
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(std::isfinite(volume) ? volume : 1.0f, 0.0f, 1.0f);
    if (VoiceValid())
        AudioDevice::Current().SetVolume(voice_, EffectiveVolume());
}

void AudioSource::SetGain(float gain) {
    gain_ = std::clamp(std::isfinite(gain) ? gain : 1.0f, 0.0f, 1.0f);
    if (VoiceValid())
        AudioDevice::Current().SetVolume(voice_, EffectiveVolume());
}

void AudioSource::SetMute(bool mute) {
    mute_ = mute;
    if (VoiceValid())
        AudioDevice::Current().SetVolume(voice_, EffectiveVolume());
}

void AudioSource::Play() {
    if (!IsActiveAndEnabled())
        return;
    time_ = 0;
    delayLeft_ = 0;
    if (!clip_) {
        Stop();
        return;
    }
    state_ = State::Playing;
    StartVoice();
    Register();
}

void AudioSource::PlayDelayed(float delay) {
    // Written as a negation so that a NaN delay also plays at once.
    if (!(delay > 0)) {
        Play();
        return;
    }
    if (!IsActiveAndEnabled())
        return;
    StopVoice();
    time_ = 0;
    delayLeft_ = delay;
    state_ = clip_ ? State::Delayed : State::Stopped;
    if (clip_)
        Register();
}

void AudioSource::Pause() {
    if (state_ != State::Playing && state_ != State::Delayed)
        return;
    // Remembered so that UnPause can return to the countdown or to playing. A paused source stays
    // registered, but Advance leaves its time alone.
    pausedFrom_ = state_;
    state_ = State::Paused;
    if (VoiceValid())
        AudioDevice::Current().Pause(voice_);
}

void AudioSource::UnPause() {
    if (state_ != State::Paused)
        return;
    state_ = pausedFrom_;
    if (state_ == State::Playing) {
        // The device may have changed during the pause; then a new voice starts from the kept
        // position.
        if (VoiceValid())
            AudioDevice::Current().Resume(voice_);
        else
            StartVoice();
    }
}

void AudioSource::Stop() {
    StopVoice();
    state_ = State::Stopped;
    time_ = 0;
    delayLeft_ = 0;
    Unregister();
}

void AudioSource::SetTime(float seconds) {
    double length = clip_ ? clip_->Length() : 0.0;
    time_ = std::clamp(static_cast<double>(seconds), 0.0, length);
    if (state_ == State::Playing)
        StartVoice();
}

void AudioSource::Advance(double dt) {
    if (dt <= 0)
        return;
    if (state_ == State::Delayed) {
        delayLeft_ -= dt;
        if (delayLeft_ > Slack)
            return;
        // The part of the frame beyond the delay counts as playback: with 0.01 s left and a 0.016
        // s frame, the clip is already 0.006 s in at pitch 1. The max covers a delay that ended
        // within Slack, where the remainder is still positive.
        dt = std::max(0.0, -delayLeft_);
        delayLeft_ = 0;
        state_ = State::Playing;
        time_ = 0;
        StartVoice();
    }
    if (state_ != State::Playing)
        return;
    double length = clip_ ? clip_->Length() : 0.0;
    if (length <= 0) {
        Stop();
        return;
    }
    time_ += dt * pitch_;
    if (time_ < length - Slack)
        return;
    if (loop_) {
        // Keeps the overshoot: in a 2 s clip, 2.01 wraps to 0.01. A time just short of the end but
        // within Slack goes to 0, since fmod would leave it at the end. The voice is not
        // restarted, as it was started with the loop flag.
        time_ = time_ >= length ? std::fmod(time_, length) : 0.0;
        return;
    }
    Stop();
}

// Enabling the source again does not bring playback back; Play has to be called.
void AudioSource::OnDisable() {
    Stop();
}

TRAYFALL_COMPONENT(AudioSource) {
    type.Property("clip", &AudioSource::ClipName, &AudioSource::SetClipName)
        .Property("loop", &AudioSource::Loop, &AudioSource::SetLoop)
        .Property("pitch", &AudioSource::Pitch, &AudioSource::SetPitch)
        .Property("volume", &AudioSource::Volume, &AudioSource::SetVolume)
        .Property("mute", &AudioSource::Mute, &AudioSource::SetMute);
}

} // namespace engine
