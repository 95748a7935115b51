// How the board answers the player, beside what it does: the landing sound of an item in the tray
// (higher with each slot), and at a triple a short punch of the tray and the combo count. None of
// it holds up input or the tray's rules; every motion is over within 0.4 s. It sits on the board's
// object, which calls it.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"

namespace engine {
class Transform;
}

class ComboCounter;

class BoardFeel : public OptimizedComponent {
public:
    engine::Ref<ComboCounter> comboCounter;
    engine::Vector3 trayPunch{0, 0, -0.12f}; // the tray's jolt at a triple (scene units)
    float trayPunchDuration = 0.25f;
    float landPitchStep = 0.06f; // the landing sound's pitch rises by this much a slot

    // An item landed in tray slot `slot` (0 at the left).
    void OnLanded(int slot);
    // A triple left the tray held by `tray`.
    void OnTriple(engine::Transform* tray);

private:
    engine::Tween punch_;
};
