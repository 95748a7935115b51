/*
 * Fades a source's volume by giving the tween a getter and the source's own clamping setter.
 */
#include "engine/audio/AudioTweens.h"

#include "engine/audio/AudioSource.h"
#include "engine/tween/Tweens.h"

namespace engine::Tweens {

Tween Volume(AudioSource& source, float volume, float duration) {
    AudioSource* s = &source;
    return To<float>(
        s, [s] { return s->Volume(); }, [s](float v) { s->SetVolume(v); }, volume, duration);
}

} // namespace engine::Tweens
