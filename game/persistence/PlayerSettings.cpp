/*
 * Defines the persisted settings and turns their stored values into what the audio, motion and
 * text code can use. Reads correct an out-of-range value without rewriting the store. The setters
 * store first and then update the engine's switch, while Apply only pushes stored values into the
 * engine.
 */
#include "game/persistence/PlayerSettings.h"

#include "engine/core/Motion.h"
#include "engine/ui/Text.h"

#include <algorithm>

IntData PlayerSettings::MusicVolume{"MusicVolume", MaxVolume};
IntData PlayerSettings::SoundVolume{"SoundVolume", MaxVolume};
StringData PlayerSettings::GameLanguage{"GameLanguage", ""};
BoolData PlayerSettings::ReducedMotion{"ReducedMotion", false};
IntData PlayerSettings::TextScale{"TextScale", 100};
BoolData PlayerSettings::ColorAid{"ColorAid", false};
IntData PlayerSettings::WindowX{"WindowX", 0};
IntData PlayerSettings::WindowY{"WindowY", 0};
IntData PlayerSettings::WindowWidth{"WindowWidth", 0};
IntData PlayerSettings::WindowHeight{"WindowHeight", 0};
BoolData PlayerSettings::WindowFullScreen{"WindowFullScreen", false};

namespace {
// Clamping comes first, so a stored 250 gives 1.0 and -5 gives 0; the cast keeps 50 / 100 from
// becoming an integer 0.
float Gain(const IntData& volume) {
    return static_cast<float>(std::clamp(volume.Value(), 0, PlayerSettings::MaxVolume)) / PlayerSettings::MaxVolume;
}
} // namespace

float PlayerSettings::MusicGain() {
    return Gain(MusicVolume);
}

float PlayerSettings::SoundGain() {
    return Gain(SoundVolume);
}

int PlayerSettings::TextScalePercent() {
    int stored = TextScale.Value();
    return std::find(TextScales.begin(), TextScales.end(), stored) != TextScales.end() ? stored : 100;
}

void PlayerSettings::SetReducedMotion(bool reduced) {
    ReducedMotion.SetValue(reduced);
    engine::Motion::SetReduced(reduced);
}

void PlayerSettings::SetTextScale(int percent) {
    TextScale.SetValue(percent);
    // Read back through TextScalePercent, so an unlisted 110 is stored but applied as 1.0.
    engine::Text::SetScale(static_cast<float>(TextScalePercent()) / 100.0f);
}

void PlayerSettings::Apply() {
    engine::Motion::SetReduced(ReducedMotion.Value());
    engine::Text::SetScale(static_cast<float>(TextScalePercent()) / 100.0f);
}
