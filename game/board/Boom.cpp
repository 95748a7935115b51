/*
 * Turns elapsed time into an index into `sprites`, shows that frame and destroys the node once the
 * index passes the end, which for an empty list is the first Update.
 */
#include "game/board/Boom.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/AssetFields.h"
#include "engine/render/SpriteRenderer.h"

void Boom::Update() {
    spendTime += engine::Time::DeltaTime();
    // Surplus time is dropped, so a slow frame lengthens the burst rather than skipping sprites.
    if (spendTime >= interval) {
        ++spriteIndex;
        spendTime = 0;
    }
    if (spriteIndex >= static_cast<int>(sprites.size())) {
        engine::Destroy(&GetNode());
        return;
    }
    if (spriteRenderer)
        spriteRenderer->sprite = sprites[static_cast<size_t>(spriteIndex)];
}

TRAYFALL_COMPONENT(Boom) {
    type.Field("spriteRenderer", &Boom::spriteRenderer)
        .Field("sprites", &Boom::sprites)
        .Field("interval", &Boom::interval);
}
