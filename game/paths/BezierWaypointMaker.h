// Segments sampled as Bezier curves: the begin waypoint, its children (the control points) in
// child order, then the end waypoint.
#pragma once

#include "game/paths/WaypointMaker.h"

namespace PathMaker {

class BezierWaypointMaker : public WaypointMaker {
public:
    engine::Color m_controlPointColor{0, 0, 1, 0.5f};
    bool showControlPoints = true;
    bool connectControlPoints = true;

    void OnDrawGizmos() override;
    std::vector<engine::Vector3> GetPoints(engine::Transform& begin, engine::Transform& end, float detail) override;
    // Also gives the new waypoint the control points "control 01" (2 units left) and
    // "control 02" (2 units right), and the segment its own detail.
    engine::Node* AddWaypointAtIndex(int index) override;

    // The point at t of the Bezier curve over `controls` (de Casteljau).
    static engine::Vector3 Evaluate(std::vector<engine::Vector3> controls, float t);
};

} // namespace PathMaker
