// The numbers of the game's sounds, as the sound table lists them.
#pragma once

#include <cstdint>

struct SoundType {
    static constexpr int32_t BGMain = 1;
    static constexpr int32_t Click = 2;
    static constexpr int32_t RemoveOneGroup = 3;
    static constexpr int32_t Star = 4;
    static constexpr int32_t PassLevel = 5;
    static constexpr int32_t CountDown = 6;
    static constexpr int32_t GameFailed = 7;
    static constexpr int32_t OpenBox = 8;
    static constexpr int32_t Freezen = 9;
    static constexpr int32_t CostCoin = 10;
    static constexpr int32_t GetCoin = 11;
    static constexpr int32_t StrengthFlyEnd = 12;
    // The board's own: a tapped item, and an item landing in the tray.
    static constexpr int32_t ItemTap = 13;
    static constexpr int32_t ItemLand = 14;
};
