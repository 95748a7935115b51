/*
 * Runs a burst of icons in three layers. The effect clones a group template and starts it; the
 * group's routine clones one icon after another and gives each its timing; each icon moves out,
 * pauses, flies to the target and reports back through onMoveEnd. The group counts these reports
 * in flyingCount, and the last one ends the burst and destroys the cloned group. The field traits
 * at the top load and save the group's configuration.
 */
#include "game/board/ExplodeOutAndFlyEffect.h"

#include "engine/core/Motion.h"

#include "game/foundation/Dbg.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

#include <cmath>

using engine::Vector2;
using engine::Vector3;

// Easings are written by name in content ("InSine"); a number is read too.
template <> struct engine::FieldTraits<engine::Ease> {
    static void Read(Ease& v, const Json& j, InstantiateContext&, const std::string& where) {
        // A number counts only as an integer from 0 to InOutBounce, so the cast cannot yield a
        // value outside the enumeration; whatever is neither that nor a known name throws.
        if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= static_cast<int>(Ease::InOutBounce)) {
            v = static_cast<Ease>(j.get<int>());
            return;
        }
        if (!j.is_string() || !ParseEase(j.get<std::string>().c_str(), v))
            throw PrefabError("Prefab::Instantiate(): " + where + " is no easing: " + j.dump());
    }
    // An easing read as a number is written back by name.
    static Json Write(const Ease& v, const SerializeContext&) { return EaseName(v); }
};

// The configuration as one object of named values; missing names keep their defaults.
template <> struct engine::FieldTraits<ExplodeOutAndFlyConfig> {
    // Read and Write both walk this one list, so a setting added here is loaded and saved under
    // the same name.
    template <class F> static void Each(ExplodeOutAndFlyConfig& c, F&& f) {
        f("spawnInterval", c.spawnInterval);
        f("radiusRange", c.radiusRange);
        f("angleRange", c.angleRange);
        f("explodeOutDuration", c.explodeOutDuration);
        f("explodeEase", c.explodeEase);
        f("explodeOutPauseDuration", c.explodeOutPauseDuration);
        f("explodeOutPauseInterval", c.explodeOutPauseInterval);
        f("flyDuration", c.flyDuration);
        f("flyInterval", c.flyInterval);
        f("flyEase", c.flyEase);
        f("scaleTarget", c.scaleTarget);
        f("scaleDuration", c.scaleDuration);
    }
    static void Read(ExplodeOutAndFlyConfig& c, const Json& j, InstantiateContext& ctx, const std::string& where) {
        if (!j.is_object())
            throw PrefabError("Prefab::Instantiate(): " + where + " must be an object of named values");
        Each(c, [&](const char* name, auto& field) {
            // The member's own type selects its traits, and the path grows with the name, so a bad
            // easing under "config" is reported as "config.flyEase".
            if (j.contains(name))
                FieldTraits<std::decay_t<decltype(field)>>::Read(field, j[name], ctx, where + "." + name);
        });
    }
    static Json Write(const ExplodeOutAndFlyConfig& c, const SerializeContext& ctx) {
        Json out = Json::object();
        // Each takes a non-const reference, so writing works on a copy.
        ExplodeOutAndFlyConfig copy = c;
        Each(copy, [&](const char* name, auto& field) {
            out[name] = FieldTraits<std::decay_t<decltype(field)>>::Write(field, ctx);
        });
        return out;
    }
};

// ---- one icon ------------------------------------------------------------------------------

void ExplodeOutAndFlyObject::ExplodeOutAndFly(Vector2 radius, Vector2 angle, float explodeTime, engine::Ease explode,
                                              float stop, Vector3 target, float flyTime, engine::Ease fly,
                                              std::function<void(engine::Node*)> onEnd) {
    // Kept in fields because Fly needs them only after the burst and the pause. The target is a
    // fixed point: an icon does not follow a target that moves after launch.
    radiusRange = radius;
    angleRange = angle;
    explodeDuration = explodeTime;
    explodeEase = explode;
    stopDuration = stop;
    targetPos = target;
    flyDuration = flyTime;
    flyEase = fly;
    onMoveEnd = std::move(onEnd);
    ExplodeOut();
}

void ExplodeOutAndFlyObject::ExplodeOut() {
    if (gaExplodeOutEffect)
        gaExplodeOutEffect->SetActive(true);
    float r = engine::Random::Range(radiusRange.x, radiusRange.y);
    // The angle is drawn in degrees and converted for cos and sin: radius 2 at 90 degrees gives
    // the point (0, 2, 0).
    float a = engine::Random::Range(angleRange.x, angleRange.y) * engine::Mathf::Deg2Rad;
    // The callback runs later, so it holds a Ref and tests it instead of relying on a bare this.
    engine::Ref<ExplodeOutAndFlyObject> self(this);
    engine::Tweens::NewSequence()
        .Append(engine::Tweens::Move(GetTransform(), {r * std::cos(a), r * std::sin(a), 0}, explodeDuration)
                    .SetEase(explodeEase))
        .AppendInterval(stopDuration)
        .AppendCallback([self] {
            if (self)
                self->Fly();
        })
        .SetTarget(&GetTransform());
}

void ExplodeOutAndFlyObject::Fly() {
    if (gaFlyEffect)
        gaFlyEffect->SetActive(true);
    engine::Ref<ExplodeOutAndFlyObject> self(this);
    // Scaling is joined to the move and takes the same time, so the callback comes once both have
    // finished.
    engine::Tweens::NewSequence()
        .Append(engine::Tweens::Move(GetTransform(), targetPos, engine::Motion::FlightSeconds(flyDuration))
                    .SetEase(flyEase))
        .Join(engine::Tweens::Scale(GetTransform(), 1.0f, engine::Motion::FlightSeconds(flyDuration)))
        .AppendCallback([self] {
            if (self && self->onMoveEnd)
                self->onMoveEnd(&self->GetNode());
        })
        .SetTarget(&GetTransform());
}

// ---- a group of icons ----------------------------------------------------------------------

void ExplodeOutAndFlyGroup::ExplodeOut(int count, engine::Transform* target, std::function<void()> flyTo,
                                       std::function<void()> flyEnd) {
    // Scene templates are inactive, and so is a fresh copy until this call.
    GetNode().SetActive(true);
    trTarget = target;
    onFlyTo = std::move(flyTo);
    onFlyEnd = std::move(flyEnd);
    StartRoutine(SpawnCo(count));
}

engine::Routine ExplodeOutAndFlyGroup::SpawnCo(int count) {
    // The full count is set before the first icon exists. With 3 icons, one that arrives before
    // the third is spawned leaves 2, so the group is not ended early.
    flyingCount = count;
    engine::Ref<ExplodeOutAndFlyGroup> self(this);
    for (int i = 0; i < count; ++i) {
        if (objTemplate) {
            engine::Node* icon = engine::Prefab::Clone(objTemplate->GetNode(), &GetNode());
            icon->SetActive(true);
            auto* object = icon->GetComponent<ExplodeOutAndFlyObject>();
            float n = static_cast<float>(i);
            // Read anew for each icon, so later ones aim at where the target is when they spawn.
            // Without a target they return to the group's own position.
            Vector3 target = trTarget ? trTarget->Position() : GetTransform().Position();
            // Pause and flight grow with the index, which spreads the arrivals: with the default
            // 0.3 and 0.1, icon 0 is given a flight of 0.3 s and icon 2 one of 0.5 s.
            object->ExplodeOutAndFly(
                config.radiusRange, config.angleRange, config.explodeOutDuration, config.explodeEase,
                config.explodeOutPauseDuration + config.explodeOutPauseInterval * n, target,
                config.flyDuration + config.flyInterval * n, config.flyEase, [self](engine::Node* go) {
                    if (self)
                        self->OnOneObjectFlyEnd(go);
                });
        } else {
            Dbg::LogError("ExplodeOutAndFlyGroup::ExplodeOut(): the group has no icon template");
        }
        co_await engine::WaitForSeconds(config.spawnInterval);
    }
}

// Runs once per arriving icon. The count drops first, so onFlyTo already sees the number still to
// arrive; the group's end comes last, after the final icon's own callback and pulse.
void ExplodeOutAndFlyGroup::OnOneObjectFlyEnd(engine::Node* go) {
    --flyingCount;
    if (go)
        go->SetActive(false);
    if (onFlyTo)
        onFlyTo();
    if (config.scaleTarget && trTarget && !engine::Motion::Reduced()) {
        float half = config.scaleDuration / 2;
        engine::Tweens::NewSequence()
            .Append(engine::Tweens::Scale(*trTarget, 1.1f, half))
            .Append(engine::Tweens::Scale(*trTarget, 1.0f, half))
            .SetTarget(trTarget.Get());
    }
    if (flyingCount == 0)
        OnFlyEnd();
}

void ExplodeOutAndFlyGroup::OnFlyEnd() {
    if (onFlyEnd) {
        // Calling a local copy keeps the function alive even if it replaces or clears onFlyEnd
        // while running.
        auto ended = onFlyEnd;
        ended();
    }
    engine::Destroy(&GetNode());
}

// ---- the effect ----------------------------------------------------------------------------

ExplodeOutAndFlyGroup* ExplodeOutAndFlyEffect::ExplodeOutAndFly(int index, int count, engine::Transform* trFrom,
                                                                engine::Transform* trTo, std::function<void()> onFlyTo,
                                                                std::function<void()> onFlyEnded) {
    // The sign is tested before the cast, which would turn -1 into a huge index. An empty slot is
    // treated like an unknown index.
    if (index < 0 || static_cast<size_t>(index) >= groups.size() || !groups[static_cast<size_t>(index)]) {
        Dbg::LogError("ExplodeOutAndFlyEffect::ExplodeOutAndFly(): no group " + std::to_string(index));
        return nullptr;
    }
    engine::Node& original = groups[static_cast<size_t>(index)]->GetNode();
    engine::Node* copy = engine::Prefab::Clone(original, original.Parent());
    // Without a starting transform the copy stays where the template is.
    if (trFrom)
        copy->GetTransform().SetPosition(trFrom->Position());
    auto* group = copy->GetComponent<ExplodeOutAndFlyGroup>();
    group->ExplodeOut(count, trTo, std::move(onFlyTo), std::move(onFlyEnded));
    // The group destroys itself after its last arrival, so callers must not keep this pointer
    // beyond onFlyEnded.
    return group;
}

// Only the decorations are content; the motion settings are filled in at launch from the group's
// config.
TRAYFALL_COMPONENT(ExplodeOutAndFlyObject) {
    type.Field("gaExplodeOutEffect", &ExplodeOutAndFlyObject::gaExplodeOutEffect)
        .Field("gaFlyEffect", &ExplodeOutAndFlyObject::gaFlyEffect);
}
TRAYFALL_COMPONENT(ExplodeOutAndFlyGroup) {
    type.Field("config", &ExplodeOutAndFlyGroup::config).Field("objTemplate", &ExplodeOutAndFlyGroup::objTemplate);
}
TRAYFALL_COMPONENT(ExplodeOutAndFlyEffect) {
    type.Field("groups", &ExplodeOutAndFlyEffect::groups);
}
