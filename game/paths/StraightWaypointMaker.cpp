#include "game/paths/StraightWaypointMaker.h"

#include "engine/core/Transform.h"

namespace PathMaker {

std::vector<engine::Vector3> StraightWaypointMaker::GetPoints(engine::Transform& begin, engine::Transform& end,
                                                              float detail) {
    std::vector<engine::Vector3> points;
    float n = static_cast<float>(pathDetailMultiplier) * detail;
    engine::Vector3 a = begin.Position(), b = end.Position();
    // No steps (n = 0) is the begin point alone rather than a division by zero.
    for (int m = 0; static_cast<float>(m) <= n; ++m)
        points.push_back(engine::Vector3::Lerp(a, b, n > 0 ? static_cast<float>(m) / n : 0.0f));
    return points;
}

engine::Node* StraightWaypointMaker::AddWaypointAtIndex(int index) {
    return InsertWaypointNode(index);
}

} // namespace PathMaker
