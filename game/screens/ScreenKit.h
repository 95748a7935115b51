// The small pieces the game screens share: a star (or any icon) flown along a quadratic curve, the
// short punch of a counter when something lands on it, buttons revealed a moment after a popup has
// opened, and widget updates that skip what would not change.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/tween/Tween.h"

#include <string>

namespace engine {
class Node;
class Text;
class Transform;
} // namespace engine

namespace ScreenKit {

// Points of the curve a flying star follows, from its place, point to point.
inline constexpr int CurvePoints = 300;
// A popup's buttons come this long after its show animation has ended.
inline constexpr float ButtonsDelay = 0.5f;
// The reward type of cash in the server's reward records (1 coins, 2 cash, 4 energy).
inline constexpr int CashReward = 2;

// Moves `t` from where it is through the control point `center` to `to` (world positions) over
// `duration` seconds of game time.
engine::Tween FlyAlongCurve(engine::Transform& t, engine::Vector3 center, engine::Vector3 to, float duration);

// Scales `counter` to (1.2, 1.2, 1) in 0.1 s and back in 0.1 s; a punch still running restarts.
void Punch(engine::Transform& counter);

// Activates `node` after `seconds` of real time (a popup's buttons, once its show has ended).
engine::Routine ActivateAfter(engine::Ref<engine::Node> node, float seconds);

// Sets what changed only: a text keeps its drawn layout, a node its enable state.
void SetActive(engine::Node* node, bool active);
void SetText(engine::Text* text, const std::string& value);

} // namespace ScreenKit
