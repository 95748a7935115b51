/*
 * Drives AudioSource through its states on two devices. The NullAudio tests use the null device
 * and a fixed frame time, so the play position follows from simulated time alone. The last test
 * opens the SDL device on the dummy driver and counts its voices. It closes the device again,
 * because the NullAudio fixture insists on finding the null device.
 */
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioTweens.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

namespace {

// Mono, so one value is one frame: 1 s at the default frequency makes 8000 zeros. A fraction of a
// frame is dropped.
std::shared_ptr<AudioClip> Silence(float seconds, int frequency = 8000) {
    auto frames = static_cast<size_t>(seconds * static_cast<float>(frequency));
    return AudioClip::FromSamples(std::vector<int16_t>(frames, 0), 1, frequency, "silence");
}

// Headless: the null device, frames of 0.05 s.
struct NullAudio : ::testing::Test {
    // Declared first, so that the runtime exists before the node and its source are created in it,
    // and goes last.
    Runtime rt;
    Node* node = Node::Create("Sound");
    AudioSource* source = node->AddComponent<AudioSource>();
    std::shared_ptr<AudioClip> clip = Silence(1.0f);
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so the timings below are
        // never checked against another device.
        ASSERT_TRUE(AudioDevice::Current().IsNull());
        rt.SetManualDelta(0.05f);
        source->SetClip(clip);
    }
};

TEST_F(NullAudio, PlaysForTheClipsLengthThenStops) {
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    rt.RunFor(0.5);
    EXPECT_NEAR(source->Time(), 0.5f, 1e-4f);
    // Now at 0.95 s of a 1 s clip, one frame short of the end. The next frame of 0.05 s stops the
    // source and sets its time back to 0.
    rt.RunFor(0.45);
    EXPECT_TRUE(source->IsPlaying());
    rt.RunFor(0.05);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetState(), AudioSource::State::Stopped);
    EXPECT_FLOAT_EQ(source->Time(), 0);
}

TEST_F(NullAudio, LoopingSourceWrapsAround) {
    source->SetLoop(true);
    source->Play();
    // Two full rounds of the 1 s clip and half of a third.
    rt.RunFor(2.5);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->Time(), 0.5f, 1e-3f);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(NullAudio, DelayedStartWaitsThenPlaysTheWholeClip) {
    source->PlayDelayed(0.3f);
    // A source that waits out its delay already counts as playing; GetState tells the two apart.
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->GetState(), AudioSource::State::Delayed);
    rt.RunFor(0.3);
    EXPECT_EQ(source->GetState(), AudioSource::State::Playing);
    // The delay's last frame switches to Playing without moving the place, so the clip still has
    // its full second to go: 0.95 s and one more frame.
    EXPECT_NEAR(source->Time(), 0, 1e-4f);
    rt.RunFor(0.95);
    EXPECT_TRUE(source->IsPlaying());
    rt.RunFor(0.05);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(NullAudio, PitchChangesHowLongItPlays) {
    source->SetPitch(2);
    source->Play();
    // At pitch 2 the place moves twice as fast: 0.45 s covers 0.9 s of the clip, and the next
    // frame reaches its end at 0.5 s.
    rt.RunFor(0.45);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->Time(), 0.9f, 1e-3f);
    rt.RunFor(0.05);
    EXPECT_FALSE(source->IsPlaying());
    // Pitch has a lower bound of 0.05, so a negative value neither stops the clip nor plays it
    // backwards.
    source->SetPitch(-3);
    EXPECT_FLOAT_EQ(source->Pitch(), 0.05f);
}

TEST_F(NullAudio, PauseKeepsThePlaceAndRealTimeDrivesIt) {
    source->Play();
    rt.RunFor(0.2);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    rt.RunFor(1.0);
    EXPECT_NEAR(source->Time(), 0.2f, 1e-4f);
    source->UnPause();
    Time::SetTimeScale(0); // a paused game does not pause its sounds
    rt.RunFor(0.3);
    EXPECT_NEAR(source->Time(), 0.5f, 1e-4f);
    // The scale is set through a static call, so it is put back to normal before the test ends.
    Time::SetTimeScale(1);
}

TEST_F(NullAudio, HidingTheNodeStopsTheSource) {
    source->SetLoop(true);
    source->Play();
    rt.RunFor(0.2);
    node->SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
    source->Play(); // an inactive source does not start
    EXPECT_FALSE(source->IsPlaying());
    node->SetActive(true);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(NullAudio, NewClipStopsTheOldOneAndNoClipPlaysNothing) {
    source->Play();
    rt.RunFor(0.1);
    source->SetClip(Silence(0.5f));
    EXPECT_FALSE(source->IsPlaying());
    source->SetClip(nullptr);
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(NullAudio, VolumeIsClampedMuteSilencesAndFadesAreTweens) {
    source->SetVolume(3);
    EXPECT_FLOAT_EQ(source->Volume(), 1);
    source->SetVolume(0.2f);
    source->SetMute(true);
    EXPECT_TRUE(source->Mute());
    source->SetLoop(true);
    source->Play();
    // Fades from 0.2 to 1 in four frames. Volume() reports the set value, which muting leaves
    // alone.
    Tweens::Volume(*source, 1, 0.2f);
    rt.RunFor(0.2);
    EXPECT_FLOAT_EQ(source->Volume(), 1);
    // This fade still has its whole second to run when the node is destroyed, and the 1.1 s that
    // follow take the runtime past its end.
    Tweens::Volume(*source, 0, 1);
    Destroy(node);
    rt.RunFor(1.1); // the fade ends quietly with its source
}

TEST_F(NullAudio, SeekingMovesThePlace) {
    source->Play();
    // Seeking works while playing: from 0.9 s, two frames reach the clip's end.
    source->SetTime(0.9f);
    rt.RunFor(0.1);
    EXPECT_FALSE(source->IsPlaying());
    source->SetTime(5);
    EXPECT_FLOAT_EQ(source->Time(), 1); // within the clip
}

// The SDL2_mixer device on SDL's dummy driver: real mixing, no sound card needed.
TEST(SdlAudio, OpensPlaysAndClosesOnTheDummyDriver) {
    // Must come before OpenSdl, since SDL picks its driver from the environment when its audio
    // starts.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture log;
    ASSERT_TRUE(AudioDevice::OpenSdl());
    EXPECT_FALSE(AudioDevice::Current().IsNull());
    EXPECT_NE(AudioDevice::Current().Name().find("dummy"), std::string::npos);
    {
        Runtime rt;
        rt.SetManualDelta(0.05f);
        Node* node = Node::Create("Sound");
        auto* a = node->AddComponent<AudioSource>();
        auto* b = Node::Create("Other")->AddComponent<AudioSource>();
        a->SetClip(Silence(1.0f, 22050));
        a->SetLoop(true);
        a->Play();
        // Both sources share one clip, yet each gets a voice of its own, hence the two active
        // voices.
        b->SetClip(a->Clip());
        b->SetPitch(1.5f);
        b->Play();
        EXPECT_EQ(AudioDevice::Current().ActiveVoices(), 2);
        rt.RunFor(0.2);
        a->SetTime(0.5f); // restarts the voice mid-clip
        a->Pause();
        a->UnPause();
        EXPECT_TRUE(a->IsPlaying());
        b->Stop();
        a->Stop();
        EXPECT_EQ(AudioDevice::Current().ActiveVoices(), 0);
        // Leaves a voice playing while the block's end tears down the runtime. The device is still
        // open then and closes afterwards.
        a->Play();
    }
    AudioDevice::Close();
    EXPECT_TRUE(AudioDevice::Current().IsNull());
    EXPECT_TRUE(log.errors.empty());

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // A driver that cannot be opened is logged as information, not as an error, and the null
    // device stays in use.
    EXPECT_FALSE(AudioDevice::OpenSdl());
    EXPECT_TRUE(log.HasInfo("AudioDevice::OpenSdl(): no audio"));
    EXPECT_TRUE(AudioDevice::Current().IsNull());
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
