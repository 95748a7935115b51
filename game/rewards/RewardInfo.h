// Kinds of prop and reward, and one reward: a kind and a count. Windows that sell or grant props
// (the shop, the video shop, chests) are opened with these as their parameter.
#pragma once

#include <cstdint>

enum class PropType : int32_t { Null = 0, Remind = 1, Freeze = 2, Coin = 3, Strength = 4 };

class RewardInfo {
public:
    int32_t count = 0;
    PropType type = PropType::Null;

    RewardInfo() = default;
    RewardInfo(PropType rewardType, int32_t rewardCount) : count(rewardCount), type(rewardType) {}
    bool operator==(const RewardInfo&) const = default;
};
