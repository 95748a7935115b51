// Volume fades of audio sources, as tweens (they end quietly with their source).
#pragma once

#include "engine/tween/Tween.h"

namespace engine {

class AudioSource;

namespace Tweens {
Tween Volume(AudioSource& source, float volume, float duration);
} // namespace Tweens

} // namespace engine
