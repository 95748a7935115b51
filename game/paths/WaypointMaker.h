// A chain of waypoint nodes that samples into a list of points, segment by segment; the derived
// classes decide how one segment is sampled.
#pragma once

#include "engine/core/Component.h"
#include "game/foundation/Singletons.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <string>
#include <vector>

namespace engine {
class Node;
class Transform;
} // namespace engine

namespace PathMaker {

class WaypointMaker : public OptimizedComponent {
public:
    std::vector<engine::Ref<engine::Transform>> m_waypoints;
    engine::Ref<engine::Transform> targetPoint; // not read
    bool m_drawSmoothLines = false;
    bool m_drawDirection = false; // not read
    engine::Color m_endPointColor{1, 0, 1, 0.5f};
    engine::Color m_pointColor{0, 1, 0, 0.5f};
    engine::Color color3{0.4235f, 0.5922f, 1, 1}; // not read
    engine::Color m_lineColor{1, 0.9216f, 0.0157f, 0.5f};
    engine::Vector3 gizmoSize{0.7f, 0.7f, 0.7f};
    float gizmoRadius = 0.2f;
    std::string customPointName = "Waypoint ";
    int pathDetailMultiplier = 1;
    float pathDetail = 1;
    bool customDetail = false;
    std::vector<float> segmentDetail;        // detail of the segment between waypoints k and k+1
    engine::Ref<engine::Node> replaceObject; // not read

    // Creation hook: a chain outside any PathGroup registers itself in Utils::Paths by its name.
    void Awake() override;
    // A fresh chain of two waypoints.
    virtual void Init();
    // Takes `waypoints` as the chain (made children of it with `makeChildren`). Fewer than two log
    // "Not enough waypoints placed - minimum is 2. Cancelling." and keep the old chain.
    virtual void Create(const std::vector<engine::Transform*>& waypoints, bool makeChildren);
    // Draws the chain through the attached PathDebugDraw, if any.
    virtual void OnDrawGizmos();
    virtual float GetHandleSize(engine::Vector3 pos);
    // Every segment's samples in order, then the last waypoint once more. Empty (with an error
    // logged) when a waypoint of the chain no longer exists.
    virtual std::vector<engine::Vector3> GetWaypointPositions();
    virtual std::vector<engine::Vector3> GetPoints(engine::Transform& begin, engine::Transform& end, float detail) = 0;
    // Inserts a new waypoint after `index` (-1: at the front); returns its node, or none when
    // `index` lies outside the chain.
    virtual engine::Node* AddWaypointAtIndex(int index) = 0;
    virtual engine::Transform* GetWaypoint(int index);
    virtual void SetWaypoint(int index, engine::Transform* waypoint);
    virtual int GetWaypointCount();

    // The children of `parent` (of the chain itself when none) become the chain, as they are.
    void Create(engine::Transform* parent);
    // Waypoint k is named customPointName + k, or "Waypoint " + k.
    void RenameWaypoints(bool customName);
    // Takes waypoint `index` out of the chain (its node stays) and returns its node; none when
    // `index` lies outside the chain.
    engine::Node* RemoveWaypoint(int index);
    void DrawPointsAndLines();
    void OnDestroy() override;

protected:
    // The common part of AddWaypointAtIndex: the new node, placed and named, or none.
    engine::Node* InsertWaypointNode(int index);
};

} // namespace PathMaker
