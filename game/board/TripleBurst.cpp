/*
 * Starts all the burst's tweens at once from Start, each lasting `duration`, so nothing needs
 * updating per frame. The flash grows while it fades; each spark moves outward, shrinks and fades
 * together.
 */
#include "game/board/TripleBurst.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Transform.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/Tweens.h"

#include <cmath>

namespace {

// The sprite fades to nothing over `seconds`.
void FadeOut(engine::SpriteRenderer& sprite, float seconds) {
    // Only the alpha is written, so the sprite keeps its tint.
    engine::SpriteRenderer* s = &sprite;
    engine::Tweens::To<float>(
        s, [s] { return s->color.a; }, [s](float a) { s->color.a = a; }, 0.0f, seconds)
        .SetEase(engine::Ease::InQuad);
}

} // namespace

void TripleBurst::Start() {
    if (engine::SpriteRenderer* f = flash.Get()) {
        engine::Transform& t = f->GetTransform();
        t.SetLocalScale(engine::Vector3::One() * flashFrom);
        engine::Tweens::Scale(t, flashTo, duration).SetEase(engine::Ease::OutCubic);
        FadeOut(*f, duration);
    }
    // In the sprites' own plane (they face the camera): x to the right, y up the screen.
    for (size_t i = 0; i < sparks.size(); ++i) {
        engine::SpriteRenderer* s = sparks[i].Get();
        // An empty entry still takes up its place in the ring, leaving a gap instead of shifting
        // the others.
        if (!s)
            continue;
        // The half step centres each spark in its share of the circle: with 8 sparks they sit at
        // 22.5, 67.5, 112.5 degrees and so on.
        float angle = 2 * engine::Mathf::PI * (static_cast<float>(i) + 0.5f) / static_cast<float>(sparks.size());
        engine::Transform& t = s->GetTransform();
        // The flight is added to the spark's own starting offset, so that offset is kept.
        engine::Vector3 from = t.LocalPosition();
        engine::Vector3 to = from + engine::Vector3{std::cos(angle), std::sin(angle), 0} * sparkDistance;
        engine::Tweens::LocalMove(t, to, duration).SetEase(engine::Ease::OutCubic);
        // Shrinks to 40% of the starting size, read from x alone: 0.5 ends at 0.2.
        engine::Tweens::Scale(t, t.LocalScale().x * 0.4f, duration).SetEase(engine::Ease::InQuad);
        FadeOut(*s, duration);
    }
}

TRAYFALL_COMPONENT(TripleBurst) {
    type.Field("flash", &TripleBurst::flash)
        .Field("sparks", &TripleBurst::sparks)
        .Field("duration", &TripleBurst::duration)
        .Field("flashFrom", &TripleBurst::flashFrom)
        .Field("flashTo", &TripleBurst::flashTo)
        .Field("sparkDistance", &TripleBurst::sparkDistance);
}
