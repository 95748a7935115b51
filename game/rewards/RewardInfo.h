// One reward: a kind of prop and how many. The video shop is opened with one as its window
// parameter (WindowParameter(RewardInfo(PropType::Strength, 2))).
#pragma once

#include "game/rewards/PropType.h"

#include <cstdint>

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
