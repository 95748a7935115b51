/*
 * Counts triples that follow one another closely and shows the count as a badge that pops up,
 * fades and hides its node.
 */
#include "game/board/ComboCounter.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"

int ComboCounter::OnTriple() {
    double now = engine::Time::TimeSinceStart();
    // The gap runs from the previous triple, not the first: with a window of 2, triples at 0, 1.5
    // and 3 seconds count 1, 2, 3.
    count = now - lastTime_ <= window ? count + 1 : 1;
    lastTime_ = now;
    if (count < 2)
        return count;
    if (engine::Text* text = txtCount.Get())
        text->text = "\u00D7" + std::to_string(count);
    engine::Node& node = GetNode();
    node.SetActive(true);
    engine::Transform& t = node.GetTransform();
    // A fade still running would pull down the new badge's alpha and hide its node.
    show_.Kill();
    fade_.Kill();
    t.SetLocalScale(engine::Vector3::One() * 0.6f);
    show_ = engine::Tweens::Scale(t, 1.0f, duration * 0.35f).SetEase(engine::Ease::OutBack);
    if (engine::CanvasGroup* g = group.Get()) {
        g->alpha = 1;
        // Delay and fade add up to duration: 0.22 + 0.18 s for 0.4.
        fade_ = engine::Tweens::To<float>(
                    g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, 0.0f, duration * 0.45f)
                    .SetDelay(duration * 0.55f)
                    .SetEase(engine::Ease::InQuad)
                    .OnComplete([&node] { node.SetActive(false); });
    }
    return count;
}

TRAYFALL_COMPONENT(ComboCounter) {
    type.Field("txtCount", &ComboCounter::txtCount)
        .Field("group", &ComboCounter::group)
        .Field("window", &ComboCounter::window)
        .Field("duration", &ComboCounter::duration);
}
