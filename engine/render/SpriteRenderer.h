// Draws a sprite as a quad in its node's x-y plane (facing -z), sized by the sprite's pixels per
// unit and placed by its pivot. Sprites draw after the 3D meshes, by `sortingOrder` and then back
// to front. The background is a sprite turned to lie on the floor that receives the items' shadows.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"

#include <memory>

namespace engine {

class SpriteRenderer : public Component {
public:
    std::shared_ptr<Sprite> sprite;
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;
    bool receiveShadows = false;

    // Size of the drawn quad in local units (zero when there is no sprite).
    Vector2 LocalSize() const;
};

} // namespace engine
