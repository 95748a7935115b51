/*
 * Moves an object along a stored path, one routine per lap. Move() takes the parameters through
 * AcceptParatem(), works out a turn and a scale, and starts MoveCo(). That routine adds up the
 * distance covered and passes it as a fraction to UpdatePathPos(), which places the object
 * relative to originPos and calls End() at the end of the path. The fit stays fixed across laps,
 * while originPos is taken anew for each.
 */
#include "game/paths/PathMove.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/foundation/Dbg.h"
#include "game/paths/PathLoader.h"

namespace PathMaker {

using engine::Quaternion;
using engine::Vector3;

bool PathMove::AcceptParatem(std::function<void()> onMoveEnd_, const std::string& pathName, float speed_,
                             float acceleration_, bool autoRotate_, bool loop_) {
    onMoveEnd = std::move(onMoveEnd_);
    pathInfo = PathLoader::Load(pathName);
    waypointDic.clear();
    // Keys are the waypoint indices, so walking the map goes along the path in order.
    if (pathInfo)
        for (size_t i = 0; i < pathInfo->waypoints.size(); ++i)
            waypointDic[static_cast<int>(i)] = pathInfo->waypoints[i];
    speed = speed_;
    acceleration = acceleration_;
    autoRotate = autoRotate_;
    loop = loop_;
    return pathInfo != nullptr;
}

void PathMove::Move(std::function<void()> onMoveEnd_, Vector3 targetPoint, const std::string& pathName, float speed_,
                    float acceleration_, bool autoRotate_, bool loop_) {
    canMove = true;
    if (!AcceptParatem(std::move(onMoveEnd_), pathName, speed_, acceleration_, autoRotate_, loop_))
        return;
    // Both vectors run from a start to a target: d in the world now, r in the recording. With r =
    // (4, 0, 0) and d = (0, 2, 0), the scale is 0.5 and the rotation a quarter turn, so the
    // recorded point (4, 0, 0) lands 2 above the start. The target is read once; later movement of
    // it is not followed.
    Vector3 d = targetPoint - GetTransform().Position();
    Vector3 r = pathInfo->targetPoint - pathInfo->waypoints.front().pos;
    if (r.Magnitude() > engine::Mathf::Epsilon) {
        distanceRate = d.Magnitude() / r.Magnitude();
        quaternion = Quaternion::FromToRotation(r, d);
    } else {
        // A path whose target is its start gives nothing to fit: follow it as recorded.
        Dbg::LogWarning("PathMove::Move(): path \"" + pathName + "\" has its target at its start; not fitted");
        distanceRate = 1;
        quaternion = Quaternion::Identity();
    }
    StartRoutine(MoveCo(speed, acceleration));
}

void PathMove::Move(std::function<void()> onMoveEnd_, const std::string& pathName, float speed_, float acceleration_,
                    bool autoRotate_, bool loop_) {
    canMove = true;
    if (!AcceptParatem(std::move(onMoveEnd_), pathName, speed_, acceleration_, autoRotate_, loop_))
        return;
    distanceRate = 1;
    quaternion = Quaternion::Identity();
    StartRoutine(MoveCo(speed, acceleration));
}

engine::Routine PathMove::MoveCo(float lapSpeed, float lapAcceleration) {
    // Checked at the start of a lap only, which is why Stop() lets the running lap finish.
    if (!canMove || !pathInfo)
        co_return;
    // A looping path therefore continues from its last end: with an unfitted endpoint of (10, 0,
    // 0), the second lap ends at 20 in x.
    originPos = GetTransform().Position();
    float distance = 0;
    while (pathInfo) {
        // Seen one wait after UpdatePathPos() has placed the object at the end and called End(),
        // so a callback that calls Stop() prevents the next lap.
        if (distance >= pathInfo->totalDist) {
            // The next lap starts at once from where this one ended, with the speed reached.
            if (loop)
                StartRoutine(MoveCo(lapSpeed, lapAcceleration));
            co_return;
        }
        float dt = engine::Time::DeltaTime();
        // The step uses the speed from before the increase: at speed 10, acceleration 2 and dt
        // 0.5, it covers 5 and the speed becomes 11.
        distance += dt * lapSpeed;
        lapSpeed += dt * lapAcceleration;
        UpdatePathPos(distance / pathInfo->totalDist);
        co_await engine::EndOfFrame();
    }
}

void PathMove::UpdatePathPos(float progress) {
    engine::Transform& tr = GetTransform();
    if (progress <= 0) {
        tr.SetPosition(originPos);
        return;
    }
    if (!pathInfo)
        return;
    // Overshoot is cut off: the object lands on the endpoint itself, however far the last step
    // went.
    if (progress >= 1) {
        tr.SetPosition(originPos + quaternion * pathInfo->endpoint * distanceRate);
        End();
        return;
    }
    Vector3 local;
    bool found = false;
    for (auto it = waypointDic.begin(); it != waypointDic.end(); ++it) {
        auto next = std::next(it);
        if (next == waypointDic.end())
            break;
        const Waypoint& a = it->second;
        const Waypoint& b = next->second;
        if (a.progress < progress && progress < b.progress) {
            // The strict comparisons guarantee a divisor above zero. Between shares 0.2 and 0.6,
            // progress 0.3 lies a quarter of the way.
            local = Vector3::LerpUnclamped(a.pos, b.pos, (progress - a.progress) / (b.progress - a.progress));
            found = true;
        }
    }
    if (!found && !waypointDic.empty())
        local = waypointDic.rbegin()->second.pos;
    Vector3 world = originPos + quaternion * local * distanceRate;
    if (autoRotate) {
        // Needs the old position, so the turn must come before SetPosition().
        Vector3 delta = world - tr.Position();
        Vector3 flat = Vector3(delta.x, delta.y, 0).Normalized();
        if (flat.SqrMagnitude() > 0)
            tr.SetRight(flat); // standing still keeps the heading
    }
    tr.SetPosition(world);
}

void PathMove::End() {
    if (onMoveEnd)
        onMoveEnd();
}

} // namespace PathMaker
