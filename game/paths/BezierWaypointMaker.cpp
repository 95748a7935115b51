/*
 * Builds path segments as Bezier curves whose control points are the child nodes of the begin
 * waypoint. GetPoints gathers their positions and samples the curve with Evaluate,
 * AddWaypointAtIndex creates waypoints that already carry two such children, and OnDrawGizmos
 * shows them.
 */
#include "game/paths/BezierWaypointMaker.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "game/paths/PathDebugDraw.h"

#include <algorithm>

namespace PathMaker {

using engine::Vector3;

// Blends neighbours until one point is left, overwriting its own copy of the list. For x values 0,
// 10, 0 at t 0.5 the first round gives 5, 5 and the second 5. An empty list gives a default
// vector.
Vector3 BezierWaypointMaker::Evaluate(std::vector<Vector3> controls, float t) {
    if (controls.empty())
        return {};
    for (size_t n = controls.size() - 1; n > 0; --n)
        for (size_t i = 0; i < n; ++i)
            controls[i] = Vector3::LerpUnclamped(controls[i], controls[i + 1], t);
    return controls[0];
}

std::vector<Vector3> BezierWaypointMaker::GetPoints(engine::Transform& begin, engine::Transform& end, float detail) {
    std::vector<Vector3> controls{begin.Position()};
    for (size_t i = 0; i < begin.ChildCount(); ++i)
        controls.push_back(begin.GetChild(i)->Position());
    controls.push_back(end.Position());
    std::vector<Vector3> points;
    float n = static_cast<float>(pathDetailMultiplier) * detail;
    // Both ends count, so n of 4 yields five points at t 0, 0.25, 0.5, 0.75 and 1. When n is 0
    // only the begin position comes out.
    for (int i = 0; static_cast<float>(i) <= n; ++i)
        points.push_back(Evaluate(controls, n > 0 ? static_cast<float>(i) / n : 0.0f));
    return points;
}

engine::Node* BezierWaypointMaker::AddWaypointAtIndex(int index) {
    engine::Node* node = InsertWaypointNode(index);
    if (!node)
        return nullptr;
    Vector3 at = node->GetTransform().Position();
    // Creation order matters, as GetPoints takes the children in order.
    engine::Node* first = engine::Node::Create("control 01", node);
    first->GetTransform().SetPosition(at + Vector3::Left() * 2);
    engine::Node* second = engine::Node::Create("control 02", node);
    second->GetTransform().SetPosition(at + Vector3::Right() * 2);
    // Clamped so the insertion stays within the list: with three entries, index 1 gives slot 2 and
    // index 7 gives slot 3.
    size_t slot = std::min(static_cast<size_t>(index + 1), segmentDetail.size());
    segmentDetail.insert(segmentDetail.begin() + static_cast<std::ptrdiff_t>(slot), pathDetail);
    return node;
}

void BezierWaypointMaker::OnDrawGizmos() {
    WaypointMaker::OnDrawGizmos();
    PathDebugDraw* draw = PathDebugDraw::Current();
    if (!draw || !showControlPoints)
        return;
    for (auto& w : m_waypoints) {
        if (!w)
            continue;
        for (size_t i = 0; i < w->ChildCount(); ++i) {
            Vector3 c = w->GetChild(i)->Position();
            draw->DrawWireCube(c, gizmoSize, m_controlPointColor);
            if (connectControlPoints)
                draw->DrawLine(w->Position(), c, m_controlPointColor);
        }
    }
}

} // namespace PathMaker
