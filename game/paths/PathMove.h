// Follows a stored path from where the object stands, optionally turned and stretched so that the
// path's recorded target lands on a given point, optionally lap after lap.
#pragma once

#include "engine/core/Component.h"
#include "game/foundation/Singletons.h"
#include "engine/core/Math.h"
#include "game/paths/PathInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace PathMaker {

class PathMove : public OptimizedComponent {
public:
    std::function<void()> onMoveEnd; // called each time a lap reaches its end
    std::shared_ptr<const PathInfo> pathInfo;
    std::map<int, Waypoint> waypointDic;
    engine::Vector3 originPos; // where the current lap started
    float distanceRate = 1;
    engine::Quaternion quaternion = engine::Quaternion::Identity();
    bool autoRotate = false;
    float speed = 0;
    float acceleration = 0;
    bool loop = false;
    bool canMove = false;

    // Follows the path fitted so that its recorded target lands on `targetPoint`.
    void Move(std::function<void()> onMoveEnd, engine::Vector3 targetPoint, const std::string& pathName, float speed,
              float acceleration, bool autoRotate, bool loop);
    // Follows the path as recorded.
    void Move(std::function<void()> onMoveEnd, const std::string& pathName, float speed, float acceleration,
              bool autoRotate, bool loop);
    // Takes the parameters and loads the path; false when the path cannot be had (logged by the
    // loader), and then no lap starts.
    bool AcceptParatem(std::function<void()> onMoveEnd, const std::string& pathName, float speed, float acceleration,
                       bool autoRotate, bool loop);
    // Places the object at a fraction of the current lap.
    void UpdatePathPos(float progress);
    void End();
    // No new lap starts; the running one finishes.
    void Stop() { canMove = false; }

private:
    // One lap; speed and acceleration are its own, handed on to the next lap.
    engine::Routine MoveCo(float speed, float acceleration);
};

} // namespace PathMaker
