/*
 * Maps each PropType to a string literal, so the pointer returned stays valid and must not be
 * freed.
 */
#include "game/rewards/PropType.h"

const char* ToString(PropType type) {
    switch (type) {
    case PropType::Null:
        return "Null";
    case PropType::Remind:
        return "Remind";
    case PropType::Freeze:
        return "Freeze";
    case PropType::Coin:
        return "Coin";
    case PropType::Strength:
        return "Strength";
    }
    return "?";
}
