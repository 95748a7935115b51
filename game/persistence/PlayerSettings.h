// The player's settings beyond the music, sound and vibration switches (which their owners keep),
// each a persisted value on its own key, and where the game's window stood on a desktop. A stored
// value outside its range reads as the default.
#pragma once

#include "game/persistence/PrefsData.h"

#include <array>
#include <optional>

class PlayerSettings {
public:
    static constexpr int MaxVolume = 100;
    // The text sizes offered, in percent of the authored size.
    static constexpr std::array<int, 3> TextScales{100, 125, 150};

    static IntData MusicVolume;    // "MusicVolume", 100: percent of the music's full volume
    static IntData SoundVolume;    // "SoundVolume", 100: percent of the effects' full volume
    static StringData GameLanguage; // "GameLanguage", "": a language's name ("Japanese"); empty: the device's
    static BoolData ReducedMotion; // "ReducedMotion", false: no punches or shakes, shorter flights, still pulses
    static IntData TextScale;      // "TextScale", 100: percent, one of TextScales
    static BoolData ColorAid;      // "ColorAid", false: a symbol per kind on the items

    // The window's place and size in points when not full screen, and whether it was; a width of
    // 0 means none kept.
    static IntData WindowX, WindowY, WindowWidth, WindowHeight; // "WindowX", "WindowY", "WindowWidth", "WindowHeight"
    static BoolData WindowFullScreen;                           // "WindowFullScreen"

    // The stored volumes within 0..MaxVolume, as a factor 0..1.
    static float MusicGain();
    static float SoundGain();
    // The stored text size when it is one of TextScales, else 100.
    static int TextScalePercent();

    // Stores the value and hands it to the engine's switch that the effects or texts read.
    static void SetReducedMotion(bool reduced);
    static void SetTextScale(int percent);
    // The engine's switches from the stored values (the boot does it once the save is open).
    static void Apply();
};
