// Cycles an image through its frames (a spinning icon), starting from a random frame.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/anim/AssetRef.h"
#include "engine/render/Sprite.h"

#include <vector>

namespace engine {
class Image;
}

class RotateAndFlyImage : public OptimizedComponent {
public:
    float interval = 0.1f; // seconds per frame
    std::vector<engine::AssetRef<engine::Sprite>> sprites;
    int index = 0;
    float rotateTime = 0;

    void Start() override;
    void Update() override;

private:
    void Show();
    engine::Image* _image = nullptr; // looked up on first use
};
