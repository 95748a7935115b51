// Level 1 is the tutorial: its nine items are placed by hand, not composed. The board starts
// with these ids (the scene may set another list); trayfall-pack checks that the item table
// holds every one of them.
#pragma once

#include <array>

inline constexpr int TutorialLevel = 1;
inline constexpr std::array<int, 9> DefaultGuideIds{2, 2, 2, 11, 29, 11, 11, 29, 29};
