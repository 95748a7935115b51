// The kinds of prop and reward, and one reward as a kind and a count: what chests, the pot, the
// shop and the video shop hand out.
#pragma once

#include <cstdint>

enum class PropType : int32_t { Null = 0, Remind = 1, Freeze = 2, Coin = 3, Strength = 4 };

struct RewardInfo {
    int32_t count = 0;
    PropType type = PropType::Null;

    RewardInfo() = default;
    RewardInfo(PropType rewardType, int32_t rewardCount) : count(rewardCount), type(rewardType) {}
    bool operator==(const RewardInfo&) const = default;
};

// Adds `count` to the player's stored Remind, Freeze or coin count. Energy belongs to the server
// and Null to nothing: for those it does nothing and answers false.
bool AddPlayerProp(PropType type, int32_t count);
