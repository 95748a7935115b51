// Reward icons that burst out of a point, hang for a moment and fly one by one to a target icon,
// which pulses as each arrives (the lucky wheel's energy and cash prizes, one icon per unit).
//
// `groups` are templates in the scene: a group node (inactive) holding its icon template. A burst
// copies a group next to its template, so several bursts can run at once; the copy removes itself
// when its last icon has arrived. All motion is on scaled time.
#pragma once

#include "game/foundation/Singletons.h"

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/tween/Ease.h"

#include <functional>
#include <vector>

namespace engine {
class Node;
class Transform;
} // namespace engine

// One flying icon.
class ExplodeOutAndFlyObject : public OptimizedComponent {
public:
    engine::Vector2 radiusRange{};
    engine::Vector2 angleRange{};
    float explodeDuration = 0;
    engine::Ease explodeEase = engine::Ease::Linear;
    float stopDuration = 0;
    engine::Vector3 targetPos{};
    float flyDuration = 0;
    engine::Ease flyEase = engine::Ease::InSine;
    std::function<void(engine::Node*)> onMoveEnd;
    engine::Ref<engine::Node> gaExplodeOutEffect; // optional decorations
    engine::Ref<engine::Node> gaFlyEffect;

    void ExplodeOutAndFly(engine::Vector2 radiusRange, engine::Vector2 angleRange, float explodeDuration,
                          engine::Ease explodeEase, float stopDuration, engine::Vector3 targetPos, float flyDuration,
                          engine::Ease flyEase, std::function<void(engine::Node*)> onMoveEnd);
    // To a random point r (radiusRange) at angle a (angleRange, degrees) around the world origin,
    // then a pause, then Fly.
    void ExplodeOut();
    // To the target while scaling to 1; then onMoveEnd with the icon's node.
    void Fly();
};

// The burst's timing; the scene sets the values, these are the defaults.
struct ExplodeOutAndFlyConfig {
    float spawnInterval = 0; // seconds between two icons (0: one frame)
    engine::Vector2 radiusRange{0, 2};
    engine::Vector2 angleRange{0, 360};
    float explodeOutDuration = 0.5f;
    engine::Ease explodeEase = engine::Ease::Linear;
    float explodeOutPauseDuration = 0; // pause after the burst, first icon
    float explodeOutPauseInterval = 0; // extra pause per later icon
    float flyDuration = 0.3f;          // flight of the first icon
    float flyInterval = 0.1f;          // extra flight time per later icon
    engine::Ease flyEase = engine::Ease::InSine;
    bool scaleTarget = true; // pulse the target on each arrival
    float scaleDuration = 0.1f;
};

class ExplodeOutAndFlyGroup : public OptimizedComponent {
public:
    ExplodeOutAndFlyConfig config;
    engine::Ref<ExplodeOutAndFlyObject> objTemplate;
    engine::Ref<engine::Transform> trTarget;
    std::function<void()> onFlyEnd;
    std::function<void()> onFlyTo;
    int flyingCount = 0;

    void ExplodeOut(int count, engine::Transform* trTarget, std::function<void()> onFlyTo,
                    std::function<void()> onFlyEnd);
    void OnOneObjectFlyEnd(engine::Node* go);
    void OnFlyEnd();

private:
    engine::Routine SpawnCo(int count);
};

class ExplodeOutAndFlyEffect : public OptimizedComponent {
public:
    std::vector<engine::Ref<ExplodeOutAndFlyGroup>> groups; // by index (the wheel: 0 cash, 1 energy)

    // `count` icons of group `index` from `trFrom` to `trTo`; `onFlyTo` on each arrival,
    // `onFlyEnded` after the last. Returns the running copy (none for an unknown index, logged).
    ExplodeOutAndFlyGroup* ExplodeOutAndFly(int index, int count, engine::Transform* trFrom, engine::Transform* trTo,
                                            std::function<void()> onFlyTo, std::function<void()> onFlyEnded);
};
