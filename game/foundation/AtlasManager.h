// Sprites by atlas and name, from the packed sprite atlas resources (loaded once, cached).
#pragma once

#include <memory>
#include <string>

namespace engine {
class Sprite;
}

class AtlasManager {
public:
    // None when the atlas resource is missing (the resource loader logs it) or lacks the sprite.
    static std::shared_ptr<engine::Sprite> GetSprite(const std::string& atlasName, const std::string& spriteName);
};
