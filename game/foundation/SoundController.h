// Background music and sound effects: one source for the music, a pool of sources for effects,
// the sound table by number, the two persisted switches "IsMusicOn" and "IsSoundOn" and the
// player's two volumes.
#pragma once

#include "game/foundation/ObjectPool.h"
#include "game/foundation/Singletons.h"
#include "game/foundation/SoundType.h"
#include "game/persistence/PrefsData.h"
#include "game/tables/XlsxInfo.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>

namespace engine {
class AudioClip;
} // namespace engine

class SoundController : public SingletonComponent<SoundController> {
public:
    engine::AudioSource* musicAudioSource = nullptr;
    ComponentPool<engine::AudioSource> audioSourcePool;
    std::map<int, XlsxInfo::SoundInfo> soundInfoDic;
    // Effect sources handed out and not yet released, in start order.
    std::list<engine::AudioSource*> playingAudioSources;

    // The switches: 1 = on, any other value = off, absent = on. Writing stores only a change;
    // music on starts the music, music off pauses it; effects affect later PlaySound calls only.
    // A switch stored as something other than an integer fails with PrefsFormatError.
    bool IsMusicOn() const;
    void SetIsMusicOn(bool on);
    bool IsSoundOn() const;
    void SetIsSoundOn(bool on);
    // The player's volumes in percent, 0..100 (the persisted "MusicVolume" and "SoundVolume"), a
    // gain on the music and on every effect apart from the volumes their fades set. A change is
    // heard at once, by the playing music and effects too.
    int MusicVolume() const;
    void SetMusicVolume(int percent);
    int SoundVolume() const;
    void SetSoundVolume(int percent);

    // A new child node of the controller's node carrying an audio source.
    engine::AudioSource* CreateAudioSource();
    void LoadSoundPath();
    void PlayMusic();
    void PlayMusic(int soundType);
    void PauseMusic();
    // Starts an effect; none when effects are off or the number is not in the table. A non-looping
    // effect goes back to the pool once its clip's length has passed since this call.
    engine::AudioSource* PlaySound(int soundType, bool loop, float pitch);
    void StopAudioSource(engine::AudioSource* audioSource);
    engine::AudioSource* GetSound(int soundType);
    std::shared_ptr<engine::AudioClip> GetAudioClip(int soundType);

protected:
    void Init() override;

private:
    engine::Routine ReleaseAfter(engine::AudioSource* source, float seconds, uint64_t ticket);
    void ReleaseToPool(engine::AudioSource* source);

    // Which handing-out of a source a release timer belongs to, so that a timer of an effect that
    // was stopped early cannot release the source's next effect.
    std::map<engine::AudioSource*, uint64_t> tickets_;
    uint64_t nextTicket_ = 1;
    IntData musicSwitch_{"IsMusicOn", 1};
    IntData soundSwitch_{"IsSoundOn", 1};
};
