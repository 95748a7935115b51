/*
 * Computes level rewards and wheel draws from fixed rules and tables, keeping no state, so equal
 * inputs give equal results.
 */
#include "server/lib/Economy.h"

#include <algorithm>

namespace server {

Reward LevelReward(int32_t level) {
    if (level % 3 == 0) {
        int32_t cents = level <= 3 ? 300 : level <= 6 ? 250 : level <= 9 ? 200 : level <= 30 ? 150 : level <= 60 ? 100 : 50;
        return {RewardType::Cash, cents};
    }
    if (level % 3 == 1) return {RewardType::Coins, 100};
    return {RewardType::Energy, 1};
}

int32_t NextCashLevel(int32_t level) {
    // A level below 1 is searched from 1, and every third level pays cash, so 4 yields 6.
    int32_t next = std::max(level, 1);
    while (LevelReward(next).type != RewardType::Cash) ++next;
    return next;
}

int32_t WheelTotalWeight() {
    int32_t total = 0;
    for (const WheelSector& s : WheelSectors) total += s.weight;
    return total;
}

int WheelSectorFor(uint32_t roll) {
    uint32_t at = 0;
    for (size_t i = 0; i < WheelSectors.size(); ++i) {
        // Sectors own consecutive ranges: weights 5 and 3 would map rolls 0-4 and 5-7.
        at += static_cast<uint32_t>(WheelSectors[i].weight);
        if (roll < at) return static_cast<int>(i);
    }
    return static_cast<int>(WheelSectors.size()) - 1;
}

} // namespace server
