// The burst where a triple leaves the tray, beside the flipbook of the same object (Boom): a
// flash that swells and fades, and sparks that fly out in a ring and fade as they slow. It plays
// once when its object starts and takes `duration` seconds (the flipbook removes the object).
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Object.h"

#include <vector>

namespace engine {
class SpriteRenderer;
}

class TripleBurst : public OptimizedComponent {
public:
    engine::Ref<engine::SpriteRenderer> flash;
    std::vector<engine::Ref<engine::SpriteRenderer>> sparks; // spread evenly round the ring
    float duration = 0.3f;
    float flashFrom = 0.5f, flashTo = 2.2f; // the flash's scale
    float sparkDistance = 1.3f;             // scene units the sparks fly

    void Start() override;
};
