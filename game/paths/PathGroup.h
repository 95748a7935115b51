// Several waypoint chains joined into one path, each used forwards or backwards.
#pragma once

#include "engine/core/Component.h"
#include "game/foundation/Singletons.h"
#include "engine/core/Object.h"

#include <vector>

namespace engine {
class Transform;
}

namespace PathMaker {

class WaypointMaker;

struct WaypointUnit {
    engine::Ref<WaypointMaker> waypointMaker;
    bool invert = false; // use the chain backwards
};

class PathGroup : public OptimizedComponent {
public:
    std::vector<WaypointUnit> waypointUnits;
    engine::Ref<engine::Transform> targetPoint;

    // Every chain below the group becomes a unit, inverted when its node's name ends in "_invert";
    // the child "targetPoint" becomes the target; the group registers in Utils::PathGroups.
    void Start() override;
    void OnDestroy() override;
    // Draws the units and the joins between them through the attached PathDebugDraw, if any.
    void OnDrawGizmos();
};

} // namespace PathMaker
