/*
 * Finds a sprite in two steps, the atlas by resource name and then the sprite within it, giving
 * null without an atlas.
 */
#include "game/foundation/AtlasManager.h"

#include "engine/anim/SpriteAtlas.h"
#include "game/foundation/ResourceManager.h"

std::shared_ptr<engine::Sprite> AtlasManager::GetSprite(const std::string& atlasName, const std::string& spriteName) {
    auto atlas = ResourceManager::LoadResource<engine::SpriteAtlas>(atlasName, true);
    if (!atlas) return nullptr;
    return atlas->GetSprite(spriteName);
}
