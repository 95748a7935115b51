// Segments sampled as straight lines.
#pragma once

#include "game/paths/WaypointMaker.h"

namespace PathMaker {

class StraightWaypointMaker : public WaypointMaker {
public:
    // pathDetailMultiplier x detail steps from begin to end, both ends included.
    std::vector<engine::Vector3> GetPoints(engine::Transform& begin, engine::Transform& end, float detail) override;
    engine::Node* AddWaypointAtIndex(int index) override;
};

} // namespace PathMaker
