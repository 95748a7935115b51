/*
 * Adds to the player's stored count for Remind, Freeze or Coin; other kinds, Strength among them,
 * have no counter here, so nothing changes and false comes back.
 */
#include "game/rewards/RewardInfo.h"

#include "game/persistence/PlayerData.h"

bool AddPlayerProp(PropType type, int32_t count) {
    IntData* stored = nullptr;
    switch (type) {
    case PropType::Remind:
        stored = &PlayerData::RemindCount();
        break;
    case PropType::Freeze:
        stored = &PlayerData::FreezeCount();
        break;
    case PropType::Coin:
        stored = &PlayerData::CoinCount();
        break;
    default:
        return false;
    }
    stored->SetValue(stored->Value() + count);
    return true;
}
