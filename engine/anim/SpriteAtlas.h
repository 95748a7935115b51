// A texture cut into named sprites. As a packed resource it is a ".atlas" JSON file beside its
// picture:
//   {"texture": "UI.png", "sprites": [{"name": "coin", "rect": [x, y, w, h],
//     "border": [left, bottom, right, top], "pivot": [0.5, 0.5], "pixelsPerUnit": 100}]}
// with rect in texture pixels from the top-left corner. Asset bundles carry the same table.
#pragma once

#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SpriteAtlas : public Asset {
public:
    // Builds the sprites of `table` on `texture`; false (and `error`) when the table is malformed.
    bool Build(const Json& table, std::shared_ptr<Texture> texture, std::string* error);

    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
    std::vector<std::string> SpriteNames() const;
    size_t SpriteCount() const { return sprites_.size(); }

private:
    std::shared_ptr<Texture> texture_;
    std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites_;
};

} // namespace engine
