// The bag that drops a level's items: it flies in over the play area, wanders along one of the
// stored "BagMove" paths and shakes; every shake lets a batch fall, one item at each drop point.
// The "shake" clip of its animator calls OnDropDown at the moment it lets go. After the last
// batch it flies out and reports that it has left. The bag is inactive outside a drop.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <functional>
#include <vector>

namespace engine {
class Animator;
class Transform;
} // namespace engine
namespace PathMaker {
class PathMove;
}

class Bag : public OptimizedComponent {
public:
    // Seconds of the flight in and of the flight out.
    static constexpr float MoveDuration = 0.833f;
    // Where the flight in ends: over the middle of the play area.
    static constexpr engine::Vector3 DropPos{0, 0, 2};

    std::vector<engine::Ref<engine::Transform>> dropPoints; // their count is the batch size
    engine::Ref<engine::Animator> bagAni;                   // triggers "shake" and "normal"
    engine::Ref<engine::Transform> trBagContent;            // the visible body, moved in and out
    engine::Ref<engine::Transform> trTarget;                // target point of the wander
    engine::Ref<PathMaker::PathMove> pathMove;
    std::function<void()> onBagDropDown;
    std::function<void()> onMoveOutEnded;
    engine::Vector3 inPos{8.7f, 0, 12.2f};
    engine::Vector3 outPos{0, 11.81f, 15.35f};
    int pathIndex = 1; // not read

    void MoveIn(std::function<void()> onBagDropDown, std::function<void()> onMoveOutEnded);
    void OnMoveInEnded();
    void Shake();
    // Called by the "shake" clip when it lets the items fall.
    void OnDropDown();
    void MoveOut();
    void OnMoveOutEnded();
};
