// The energy icon of the main screen, flown to a target when a level is started. While it flies no
// UI button reacts; input returns just before the callback, 0.9 s after Fly.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <functional>

namespace engine {
class Transform;
}

class FlyStengthIcon : public OptimizedComponent {
public:
    // Seconds of the flight (and of the growth that runs with it).
    static constexpr float FlyTime = 0.6f;

    static inline engine::Ref<FlyStengthIcon> Instance; // the icon enabled last
    engine::Ref<engine::Transform> originParent;
    engine::Vector3 originLocalPos{};
    engine::Vector3 originLocalScale{1, 1, 1};
    int sibling = 0;

    void OnEnable() override;
    void Fly(std::function<void()> callback, engine::Transform* target);
    // Back to the parent, place, scale and sibling position it had when enabled.
    void ResetPos();

private:
    engine::Routine MoveCo(engine::Ref<engine::Transform> target);
};
