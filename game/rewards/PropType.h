// The kinds of prop and reward: what a reward window offers and what a reward pays.
#pragma once

#include <cstdint>

enum class PropType : int32_t { Null = 0, Remind = 1, Freeze = 2, Coin = 3, Strength = 4 };

// "Null", "Remind", "Freeze", "Coin", "Strength"; "?" for a value outside the list.
const char* ToString(PropType type);
