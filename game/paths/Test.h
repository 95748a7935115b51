// A try-out component: switch startMove on and its object follows pathName towards targetPoint.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include <string>

namespace engine {
class Transform;
}

namespace PathMaker {

class PathMove;

class Test : public engine::Component {
public:
    std::string pathName = "Path01";
    engine::Ref<engine::Transform> targetPoint;
    float speed = 10;
    float acclection = 0;
    bool autoRotate = true;
    bool startMove = false; // switched on to start one run; switches itself off

    void Start() override;
    void Update() override;

private:
    engine::Ref<PathMove> pathMove;
};

} // namespace PathMaker
