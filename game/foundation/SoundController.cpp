/*
 * Plays music on one dedicated source and effects on pooled sources, with switches and gains taken
 * from stored settings. PlaySound looks the number up, takes a source, lists it as playing and,
 * unless it loops, starts a timer that returns it to the pool; StopAudioSource returns it earlier.
 * Init must run before any playback, because it creates the music source, gives the pool its
 * factory and fills the sound table.
 */
#include "game/foundation/SoundController.h"

#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/persistence/PlayerSettings.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

using engine::AudioSource;

void SoundController::Init() {
    SingletonComponent<SoundController>::Init();
    musicAudioSource = CreateAudioSource();
    audioSourcePool.Init([this] { return CreateAudioSource(); });
    LoadSoundPath();
}

bool SoundController::IsMusicOn() const {
    return musicSwitch_.Value() == 1;
}

void SoundController::SetIsMusicOn(bool on) {
    if (on == IsMusicOn())
        return;
    // The switch is stored first, since PlayMusic returns early while it still reads off. Turning
    // it on asks for BGMain, whatever track was set before.
    musicSwitch_.SetValue(on ? 1 : 0);
    if (on)
        PlayMusic();
    else
        PauseMusic();
}

bool SoundController::IsSoundOn() const {
    return soundSwitch_.Value() == 1;
}

void SoundController::SetIsSoundOn(bool on) {
    if (on == IsSoundOn())
        return;
    soundSwitch_.SetValue(on ? 1 : 0);
}

int SoundController::MusicVolume() const {
    // Rounding keeps a product just below a whole percent from losing one, as a plain cast would.
    return static_cast<int>(std::lround(PlayerSettings::MusicGain() * PlayerSettings::MaxVolume));
}

void SoundController::SetMusicVolume(int percent) {
    PlayerSettings::MusicVolume.SetValue(std::clamp(percent, 0, PlayerSettings::MaxVolume));
    if (musicAudioSource)
        musicAudioSource->SetGain(PlayerSettings::MusicGain());
}

int SoundController::SoundVolume() const {
    return static_cast<int>(std::lround(PlayerSettings::SoundGain() * PlayerSettings::MaxVolume));
}

void SoundController::SetSoundVolume(int percent) {
    PlayerSettings::SoundVolume.SetValue(std::clamp(percent, 0, PlayerSettings::MaxVolume));
    // Idle pooled sources need no update; PlaySound sets the gain at each hand-out.
    float gain = PlayerSettings::SoundGain();
    for (AudioSource* s : playingAudioSources) // a looping effect follows at once
        s->SetGain(gain);
}

AudioSource* SoundController::CreateAudioSource() {
    engine::Node* node = engine::Node::Create("AudioSource", &GetNode());
    return node->AddComponent<AudioSource>();
}

void SoundController::LoadSoundPath() {
    // When rows share an id, the last one wins.
    for (auto& row : XlsxJsonStructureLoader::Load<XlsxInfo::SoundInfo>())
        soundInfoDic[row.id] = row;
}

void SoundController::PlayMusic() {
    PlayMusic(SoundType::BGMain);
}

void SoundController::PlayMusic(int soundType) {
    // A request made while music is off is dropped, not remembered.
    if (!IsMusicOn() || !musicAudioSource)
        return;
    musicAudioSource->SetLoop(true);
    musicAudioSource->SetMute(false);
    musicAudioSource->SetGain(PlayerSettings::MusicGain());
    musicAudioSource->SetClip(GetAudioClip(soundType));
    musicAudioSource->Play();
}

void SoundController::PauseMusic() {
    if (musicAudioSource)
        musicAudioSource->Pause();
}

AudioSource* SoundController::PlaySound(int soundType, bool loop, float pitch) {
    if (!IsSoundOn())
        return nullptr;
    // The number is checked before a source is taken, so a refused request leaves the pool
    // untouched.
    auto it = soundInfoDic.find(soundType);
    if (it == soundInfoDic.end()) {
        // Written to the engine's log directly: the boot's NOLOG must not hide a missing sound.
        engine::Log::Error("soundInfoDic doesn't contains : " + std::to_string(soundType));
        return nullptr;
    }
    float delayTime = it->second.delayTime;
    AudioSource* source = audioSourcePool.Get();
    if (!source)
        return nullptr;
    // A reused source may carry an earlier effect's settings, so loop, gain, clip and pitch are
    // set on every hand-out.
    source->SetLoop(loop);
    source->SetGain(PlayerSettings::SoundGain());
    std::shared_ptr<engine::AudioClip> clip = GetAudioClip(soundType);
    source->SetClip(clip);
    if (delayTime > 0)
        source->PlayDelayed(delayTime);
    else
        source->Play();
    uint64_t ticket = nextTicket_++;
    tickets_[source] = ticket;
    // A looping source stays out until StopAudioSource. With a null clip the wait is zero seconds.
    if (!loop)
        StartRoutine(ReleaseAfter(source, clip ? clip->Length() : 0.0f, ticket));
    source->SetPitch(pitch);
    playingAudioSources.push_back(source);
    return source;
}

engine::Routine SoundController::ReleaseAfter(AudioSource* source, float seconds, uint64_t ticket) {
    co_await engine::WaitForSeconds(seconds);
    // The pointer serves only as a map key until the ticket matches. If the effect with ticket 5
    // was stopped and its source reused under ticket 6, the timer for 5 does nothing.
    auto it = tickets_.find(source);
    if (it != tickets_.end() && it->second == ticket)
        ReleaseToPool(source);
}

// Ticket, playing list and pool change together here; returning a source any other way would leave
// stale entries behind.
void SoundController::ReleaseToPool(AudioSource* source) {
    tickets_.erase(source);
    playingAudioSources.remove(source);
    audioSourcePool.Release(source);
}

void SoundController::StopAudioSource(AudioSource* audioSource) {
    // Only a source that is still handed out: releasing one twice would corrupt the pool.
    if (!audioSource ||
        std::find(playingAudioSources.begin(), playingAudioSources.end(), audioSource) == playingAudioSources.end())
        return;
    audioSource->SetLoop(false);
    audioSource->Pause();
    ReleaseToPool(audioSource);
}

AudioSource* SoundController::GetSound(int soundType) {
    std::shared_ptr<engine::AudioClip> clip = GetAudioClip(soundType);
    if (!clip)
        return nullptr;
    // Clips are compared by pointer, which works because GetAudioClip loads through the cache.
    // Numbers sharing a filePath therefore find each other's sources, and the earliest started
    // wins.
    for (AudioSource* s : playingAudioSources)
        if (s->Clip() == clip)
            return s;
    return nullptr;
}

std::shared_ptr<engine::AudioClip> SoundController::GetAudioClip(int soundType) {
    auto it = soundInfoDic.find(soundType);
    if (it == soundInfoDic.end()) {
        Dbg::LogError("audioClipPaths doesn't contains soundType :" + std::to_string(soundType));
        return nullptr;
    }
    return ResourceManager::LoadResource<engine::AudioClip>(it->second.filePath, true);
}
