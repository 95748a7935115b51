// A flipbook that plays once and removes its object: the burst where a triple leaves the tray.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Object.h"
#include "engine/render/Sprite.h"

#include <memory>
#include <vector>

namespace engine {
class SpriteRenderer;
}

class Boom : public OptimizedComponent {
public:
    engine::Ref<engine::SpriteRenderer> spriteRenderer;
    std::vector<std::shared_ptr<engine::Sprite>> sprites; // the frames
    float interval = 0.05f;                               // seconds per frame (set in the scene)
    int spriteIndex = 0;
    float spendTime = 0;

    void Update() override;
};
