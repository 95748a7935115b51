/*
 * Keeps a chain of waypoint references and turns it into one list of points by sampling each
 * neighbouring pair through the derived class's GetPoints. Creation registers a chain that stands
 * outside a group, and destruction takes it out of the registry. Inserting and removing edit the
 * same list and then renumber the nodes, so the names follow chain order. Drawing samples the
 * chain again on each call, so moved waypoints show at once.
 */
#include "game/paths/WaypointMaker.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "game/foundation/Dbg.h"
#include "game/paths/PathDebugDraw.h"
#include "game/paths/PathGroup.h"
#include "game/paths/Utils.h"

namespace PathMaker {

using engine::Node;
using engine::Transform;
using engine::Vector3;

// The search starts from the parent node, so a PathGroup on the chain's own node does not keep it
// out of the registry.
void WaypointMaker::Awake() {
    Node* parent = GetNode().Parent();
    if (!parent || !parent->GetComponentInParent<PathGroup>())
        Utils::AddPath(*this);
}

// Index -1 inserts at the front and 0 inserts after that first waypoint, so the order of the calls
// matters on an empty chain.
void WaypointMaker::Init() {
    AddWaypointAtIndex(-1);
    AddWaypointAtIndex(0);
}

void WaypointMaker::Create(const std::vector<Transform*>& waypoints, bool makeChildren) {
    if (waypoints.size() < 2) {
        Dbg::LogWarning("Not enough waypoints placed - minimum is 2. Cancelling.");
        return;
    }
    m_waypoints.clear();
    for (Transform* w : waypoints) {
        // A null entry is not reparented but still takes its place in the chain;
        // GetWaypointPositions then returns nothing until it is replaced.
        if (makeChildren && w)
            w->GetNode().SetParent(&GetNode(), true);
        m_waypoints.emplace_back(w);
    }
}

void WaypointMaker::Create(Transform* parent) {
    Transform& from = parent ? *parent : GetTransform();
    std::vector<Transform*> children;
    for (size_t i = 0; i < from.ChildCount(); ++i)
        children.push_back(from.GetChild(i));
    // With makeChildren false no node is moved; fewer than two children are refused by the other
    // Create.
    Create(children, false);
}

void WaypointMaker::OnDrawGizmos() {
    DrawPointsAndLines();
}

float WaypointMaker::GetHandleSize(Vector3) {
    return 1;
}

std::vector<Vector3> WaypointMaker::GetWaypointPositions() {
    std::vector<Vector3> points;
    if (m_waypoints.empty())
        return points;
    // Every reference is checked before sampling starts, because the loop below dereferences both
    // ends of a segment.
    for (size_t k = 0; k < m_waypoints.size(); ++k) {
        if (!m_waypoints[k]) {
            Dbg::LogError("WaypointMaker::GetWaypointPositions(): waypoint " + std::to_string(k) + " of \"" +
                          GetNode().Name() + "\" no longer exists");
            return {};
        }
    }
    // Comparing k + 1 avoids subtracting from an unsigned size. Three waypoints give segments 0-1
    // and 1-2; a single one gives no segment, only its own position below.
    for (size_t k = 0; k + 1 < m_waypoints.size(); ++k) {
        // A chain whose per-segment list is short uses the common detail for the rest.
        float detail = customDetail && k < segmentDetail.size() ? segmentDetail[k] : pathDetail;
        std::vector<Vector3> segment = GetPoints(*m_waypoints[k], *m_waypoints[k + 1], detail);
        points.insert(points.end(), segment.begin(), segment.end());
    }
    points.push_back(m_waypoints.back()->Position());
    return points;
}

Transform* WaypointMaker::GetWaypoint(int index) {
    if (index < 0 || index >= static_cast<int>(m_waypoints.size()))
        return nullptr;
    return m_waypoints[static_cast<size_t>(index)].Get();
}

void WaypointMaker::SetWaypoint(int index, Transform* waypoint) {
    if (index < 0 || index >= static_cast<int>(m_waypoints.size())) {
        Dbg::LogError("WaypointMaker::SetWaypoint(): index " + std::to_string(index) + " lies outside the chain");
        return;
    }
    m_waypoints[static_cast<size_t>(index)] = waypoint;
}

int WaypointMaker::GetWaypointCount() {
    return static_cast<int>(m_waypoints.size());
}

void WaypointMaker::RenameWaypoints(bool customName) {
    const std::string prefix = customName ? customPointName : std::string("Waypoint ");
    for (size_t k = 0; k < m_waypoints.size(); ++k)
        if (m_waypoints[k])
            m_waypoints[k]->GetNode().SetName(prefix + std::to_string(k));
}

Node* WaypointMaker::RemoveWaypoint(int index) {
    if (index < 0 || index >= static_cast<int>(m_waypoints.size())) {
        Dbg::LogError("WaypointMaker::RemoveWaypoint(): index " + std::to_string(index) + " lies outside the chain");
        return nullptr;
    }
    auto at = static_cast<size_t>(index);
    // Entry k goes with waypoint k, so later entries stay aligned: details 5, 6, 7 without
    // waypoint 1 become 5, 7, and the joined segment 0 keeps 5.
    if (customDetail && at < segmentDetail.size())
        segmentDetail.erase(segmentDetail.begin() + index);
    // Fetched before the erase drops the reference; it is null when the node no longer exists.
    Transform* removed = m_waypoints[at].Get();
    m_waypoints.erase(m_waypoints.begin() + index);
    RenameWaypoints(false);
    return removed ? &removed->GetNode() : nullptr;
}

Node* WaypointMaker::InsertWaypointNode(int index) {
    // The new waypoint's own position in the chain: -1 gives 0, and the last index gives the size,
    // which appends.
    int at = index + 1;
    if (at < 0 || at > static_cast<int>(m_waypoints.size())) {
        Dbg::LogError("WaypointMaker::AddWaypointAtIndex(): index " + std::to_string(index) +
                      " lies outside the chain");
        return nullptr;
    }
    Node* node = Node::Create("Waypoint " + std::to_string(at), &GetNode());
    node->GetTransform().SetPosition(Vector3::Zero());
    node->SetSiblingIndex(at);
    m_waypoints.insert(m_waypoints.begin() + at, engine::Ref<Transform>(&node->GetTransform()));
    // Waypoints behind the new one have moved up by one, so their numbers must be renewed.
    RenameWaypoints(false);
    return node;
}

void WaypointMaker::DrawPointsAndLines() {
    PathDebugDraw* draw = PathDebugDraw::Current();
    if (!draw)
        return;
    std::vector<Vector3> points = GetWaypointPositions();
    if (points.empty())
        return;
    for (size_t i = 0; i < points.size(); ++i) {
        bool end = i == 0 || i + 1 == points.size();
        draw->DrawWireSphere(points[i], end ? gizmoRadius * 3 : gizmoRadius, end ? m_endPointColor : m_pointColor);
    }
    if (m_drawSmoothLines)
        Utils::DrawCurvedLine(points, m_lineColor);
    else
        Utils::DrawStraightLine(points, m_lineColor);
}

void WaypointMaker::OnDestroy() {
    Utils::RemovePath(*this);
}

} // namespace PathMaker
