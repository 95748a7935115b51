/*
 * Holds the rules of the economy as pure calculations: level rewards, the wheel draw and the
 * account's local day. Nothing here stores state or reads a clock; the caller passes in the level,
 * the roll or the time.
 */
#include "server/lib/Economy.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace server {

// Cash shrinks as levels rise: level 3 pays 300 cents, 6 pays 250, 30 pays 150, 33 pays 100 and 63
// pays 50. Level 4 pays coins and level 5 energy.
Reward LevelReward(int32_t level) {
    if (level % 3 == 0) {
        int32_t cents = level <= 3 ? 300 : level <= 6 ? 250 : level <= 9 ? 200 : level <= 30 ? 150 : level <= 60 ? 100 : 50;
        return {RewardType::Cash, cents};
    }
    if (level % 3 == 1) return {RewardType::Coins, 100};
    return {RewardType::Energy, 1};
}

int32_t NextCashLevel(int32_t level) {
    // Levels below 1 start at 1. Every third level pays cash, so the loop takes at most two steps:
    // 4 goes to 6.
    int32_t next = std::max(level, 1);
    while (LevelReward(next).type != RewardType::Cash) ++next;
    return next;
}

int32_t WheelTotalWeight() {
    int32_t total = 0;
    for (const WheelSector& s : WheelSectors) total += s.weight;
    return total;
}

// Walks the running sum of weights. With weights 10, 20 and 30, rolls 0 to 9 give sector 0, 10 to
// 29 sector 1 and 30 to 59 sector 2; a roll beyond the total gives the last sector.
int WheelSectorFor(uint32_t roll) {
    uint32_t at = 0;
    for (size_t i = 0; i < WheelSectors.size(); ++i) {
        at += static_cast<uint32_t>(WheelSectors[i].weight);
        if (roll < at) return static_cast<int>(i);
    }
    return static_cast<int>(WheelSectors.size()) - 1;
}

int32_t UtcOffsetMinutes(std::string_view country) {
    static constexpr std::pair<std::string_view, int32_t> table[] = {
        {"AE", 240},  {"AR", -180}, {"AU", 600},  {"BR", -180}, {"CA", -300}, {"CN", 480},  {"DE", 60},
        {"EG", 120},  {"ES", 60},   {"FR", 60},   {"GB", 0},    {"HK", 480},  {"ID", 420},  {"IN", 330},
        {"IT", 60},   {"JP", 540},  {"KR", 540},  {"MX", -360}, {"MY", 480},  {"NG", 60},   {"NL", 60},
        {"PH", 480},  {"PK", 300},  {"PL", 60},   {"RU", 180},  {"SA", 180},  {"SG", 480},  {"TH", 420},
        {"TR", 180},  {"TW", 480},  {"UA", 120},  {"US", -300}, {"VN", 420},  {"ZA", 120},
    };
    std::string code;
    // The cast matters because toupper is undefined for negative char values.
    for (char c : country) code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [name, offset] : table)
        if (name == code) return offset;
    return 0;
}

int64_t LocalDay(int64_t nowMs, int32_t offsetMinutes) {
    int64_t local = nowMs + int64_t{offsetMinutes} * 60000;
    constexpr int64_t day = 86400000;
    // Rounds down before 1970 too: time 0 at offset -300 is -18000000 ms locally, which is day -1,
    // where plain division would give 0.
    return local >= 0 ? local / day : (local - day + 1) / day;
}

} // namespace server
