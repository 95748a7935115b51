#include "game/paths/PathGroup.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "game/paths/PathDebugDraw.h"
#include "game/paths/Utils.h"
#include "game/paths/WaypointMaker.h"

namespace PathMaker {

void PathGroup::Start() {
    waypointUnits.clear();
    for (WaypointMaker* maker : GetNode().GetComponentsInChildren<WaypointMaker>()) {
        const std::string& name = maker->GetNode().Name();
        bool invert = name.size() >= 7 && name.compare(name.size() - 7, 7, "_invert") == 0;
        waypointUnits.push_back({maker, invert});
    }
    // A target wired by hand stays when the group has no such child.
    if (engine::Transform* target = GetTransform().Find("targetPoint"))
        targetPoint = target;
    Utils::PathGroups[GetNode().Name()] = this;
}

void PathGroup::OnDestroy() {
    Utils::RemovePathGroup(*this);
}

void PathGroup::OnDrawGizmos() {
    PathDebugDraw* draw = PathDebugDraw::Current();
    if (!draw)
        return;
    for (auto& unit : waypointUnits)
        if (unit.waypointMaker)
            unit.waypointMaker->OnDrawGizmos();
    std::vector<engine::Vector3> ends = Utils::GetCombineEndPoints(GetNode().Name());
    // ends holds each unit's first and last point: join the last of one to the first of the next.
    for (size_t i = 1; i + 1 < ends.size(); i += 2)
        draw->DrawLine(ends[i], ends[i + 1], engine::Color{1, 1, 1, 0.5f});
}

} // namespace PathMaker
