// The small pieces the game screens share: a star (or any icon) flown along a quadratic curve, the
// stars a screen has in flight, the short punch of a counter when something lands on it, buttons revealed a moment after a popup has
// opened, and widget updates that skip what would not change.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/tween/Tween.h"

#include <list>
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
// `duration` seconds of game time (shorter under reduced motion, engine/core/Motion.h).
engine::Tween FlyAlongCurve(engine::Transform& t, engine::Vector3 center, engine::Vector3 to, float duration);

// The stars a screen has in flight, each a copy of the screen's star template: made and listed,
// flown, and destroyed when it lands or when the screen closes with stars still in the air.
class FlyingStars {
public:
    // A shown copy of `starTemplate` under `parent`, listed as flying; none without a template.
    engine::Node* Make(const engine::Ref<engine::Node>& starTemplate, engine::Transform& parent);
    // Scales `star` to 1 over `growSeconds` while it flies through `center` to `to` over `flySeconds`.
    static engine::Tween Fly(engine::Node& star, engine::Vector3 center, engine::Vector3 to, float growSeconds,
                             float flySeconds);
    // A star that has landed: off the list and destroyed (it may be gone already).
    void Land(engine::Node* star);
    // Destroys every star still flying.
    void Clear();

    bool empty() const { return stars_.empty(); }
    auto begin() const { return stars_.begin(); }
    auto end() const { return stars_.end(); }

private:
    std::list<engine::Ref<engine::Node>> stars_;
};

// Scales `counter` to (1.2, 1.2, 1) in 0.1 s and back in 0.1 s; a punch still running restarts.
// None under reduced motion.
void Punch(engine::Transform& counter);

// Activates `node` after `seconds` of real time (a popup's buttons, once its show has ended).
engine::Routine ActivateAfter(engine::Ref<engine::Node> node, float seconds);

// Sets what changed only: a text keeps its drawn layout, a node its enable state.
void SetActive(engine::Node* node, bool active);
void SetText(engine::Text* text, const std::string& value);

} // namespace ScreenKit
