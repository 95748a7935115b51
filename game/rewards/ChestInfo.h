// One chest being opened: its kind (the level and star chests look different) and its rewards.
// The chest window is opened with one as its parameter.
#pragma once

#include <cstdint>

enum class BoxType : int32_t { Level = 0, Star = 1 };

class ChestInfo {
public:
    BoxType boxType = BoxType::Level;
    int32_t remindCount = 0;
    int32_t freezeCount = 0;
    int32_t coinCount = 0;

    ChestInfo() = default;
    ChestInfo(BoxType type, int32_t reminds, int32_t freezes, int32_t coins)
        : boxType(type), remindCount(reminds), freezeCount(freezes), coinCount(coins) {}
    bool operator==(const ChestInfo&) const = default;
};
