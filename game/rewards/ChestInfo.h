// One chest being opened: which ladder it comes from and what it holds.
#pragma once

#include <cstdint>

enum class BoxType : int32_t { Level = 0, Star = 1 };

struct ChestInfo {
    BoxType boxType = BoxType::Level;
    int32_t remindCount = 0;
    int32_t freezeCount = 0;
    int32_t coinCount = 0;

    ChestInfo() = default;
    ChestInfo(BoxType type, int32_t remind, int32_t freeze, int32_t coin)
        : boxType(type), remindCount(remind), freezeCount(freeze), coinCount(coin) {}
};
