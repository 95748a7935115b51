/*
 * Switches the wall nodes on and off through one helper that skips unset references, so a scene
 * may leave pieces out.
 */
#include "game/board/Pipe.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"

namespace {
void SetActive(const engine::Ref<engine::Node>& node, bool active) {
    if (node)
        node->SetActive(active);
}
} // namespace

void Pipe::Hide() {
    for (auto* piece : {&gaLeft, &gaRight, &gaBottom, &gaTop, &gaUpwards})
        SetActive(*piece, false);
}

void Pipe::GameStart() {
    // Switched off here too, so the result does not depend on Hide having run first.
    SetActive(gaBottom, false);
    for (auto* piece : {&gaLeft, &gaRight, &gaTop, &gaUpwards})
        SetActive(*piece, true);
}

TRAYFALL_COMPONENT(Pipe) {
    type.Field("gaBottom", &Pipe::gaBottom)
        .Field("gaTop", &Pipe::gaTop)
        .Field("gaLeft", &Pipe::gaLeft)
        .Field("gaRight", &Pipe::gaRight)
        .Field("gaUpwards", &Pipe::gaUpwards)
        .Field("gaBackwards", &Pipe::gaBackwards);
}
