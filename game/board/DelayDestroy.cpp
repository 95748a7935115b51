#include "game/board/DelayDestroy.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/tween/Tweens.h"

void DelayDestroy::Init(float delayTime, std::function<void()> destroyed) {
    onDestroy = std::move(destroyed);
    engine::Node* node = &GetNode();
    // Guarded by the node: it may go earlier, and then nothing is left to do.
    engine::Tweens::DelayedCall(delayTime, [node] { engine::Destroy(node); }).SetTarget(node);
}

void DelayDestroy::OnDestroy() {
    if (onDestroy) {
        auto destroyed = std::move(onDestroy);
        onDestroy = nullptr;
        destroyed();
    }
}

TRAYFALL_COMPONENT(DelayDestroy) {}
