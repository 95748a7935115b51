// The economy the server enforces (docs/server.md writes it out for people): energy, the level
// reward ladder, the lucky wheel, daily allowances and the withdrawal threshold. Reward types are
// 1 coins, 2 cash (US cents), 4 energy.
#pragma once

#include "trayfall/WheelSectors.h"

#include <array>
#include <cstdint>

namespace server {

namespace RewardType {
inline constexpr int32_t Coins = 1;
inline constexpr int32_t Cash = 2;
inline constexpr int32_t Energy = 4;
} // namespace RewardType

struct Economy {
    static constexpr int32_t StartStrength = 5;       // a new account's energy
    static constexpr int32_t MaxStrength = 5;         // regeneration stops here
    static constexpr int64_t RecoverMs = 10 * 60 * 1000; // one point every ten minutes
    static constexpr int32_t LevelCost = 1;           // energy a level start spends
    static constexpr int32_t DailyVideoStrength = 5;  // energy videos a day
    static constexpr int32_t VideoStrength = 2;       // energy one video gives
    static constexpr int32_t DailySpins = 10;         // wheel spins a day
    static constexpr int32_t WithdrawThreshold = 2000; // cents: the smallest withdrawal
    static constexpr int32_t MaxFieldLength = 256;    // payout texts
};

struct Reward {
    int32_t type = 0;
    int32_t amount = 0;
};

// What passing account level `level` (1, 2, ...) pays: cash on every third level, coins or one
// energy in between.
Reward LevelReward(int32_t level);
// The first level at or after `level` whose reward is cash.
int32_t NextCashLevel(int32_t level);

// The wheel's sectors (index = sector) with their prizes and weights: the content's one table,
// which the game's sector art is laid out from too.
using WheelSector = ContentTables::WheelSector;
inline constexpr const auto& WheelSectors = ContentTables::WheelSectors;
// The sector a uniform draw `roll` in [0, total weight) lands on.
int WheelSectorFor(uint32_t roll);
int32_t WheelTotalWeight();

} // namespace server
