// Two display switches that follow the account's mode flag N1: OrganicPosition moves its UI element
// to `pos` when N1 is 1; OrganicVisible shows its object exactly when (N1 is 1) equals `visible`.
// Both apply the flag once, when they start.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Math.h"

#include <functional>

namespace Organic {
// Where the account's N1 is read: unset, it is the account state's (UserInfo::N1, 0 until the
// first sign-in); a test may put another source here.
inline std::function<int()> accountN1;
int N1();
} // namespace Organic

class OrganicPosition : public OptimizedComponent {
public:
    engine::Vector3 pos{};

    void Apply(int n1);
    void Start() override { Apply(Organic::N1()); }
};

class OrganicVisible : public OptimizedComponent {
public:
    bool visible = false;

    void RefreshDisplay(int n1);
    void Start() override { RefreshDisplay(Organic::N1()); }
};
