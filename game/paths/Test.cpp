/*
 * Adds a PathMove to its own node and starts one unlooped run, without a callback, whenever the
 * switch is on.
 */
#include "game/paths/Test.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "game/paths/PathMove.h"

namespace PathMaker {

void Test::Start() {
    pathMove = GetNode().AddComponent<PathMove>();
}

void Test::Update() {
    if (!startMove || !pathMove)
        return;
    // Cleared before moving, so one switch-on gives one run.
    startMove = false;
    if (targetPoint)
        pathMove->Move(nullptr, targetPoint->Position(), pathName, speed, acclection, autoRotate, false);
    else
        pathMove->Move(nullptr, pathName, speed, acclection, autoRotate, false);
}

} // namespace PathMaker
