/*
 * Shows a message, ages it on each Update and destroys its node when the age reaches
 * `destroyTime`. Opacity is computed from the age alone, so Init only has to reset `spendTime` to
 * start the fade again.
 */
#include "game/ui/Tips.h"

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"

#include <algorithm>

TRAYFALL_COMPONENT(Tips) {
    type.Field("destroyTime", &Tips::destroyTime)
        .Field("text", &Tips::text)
        .Field("localizationText", &Tips::localizationText)
        .Field("rtfSizeFitter", &Tips::rtfSizeFitter)
        .Field("fadeTime", &Tips::fadeTime);
}

void Tips::Init(const std::string& str) {
    if (LocalizationText* l = localizationText.Get())
        l->SetKey(str);
    else if (engine::Text* t = text.Get())
        t->text = str;
    spendTime = 0;
    GetNode().SetActive(true);
    // Applied here as well as in Update, so that a fading tip starts at opacity 0 and does not
    // flash.
    ApplyAlpha();
    if (engine::RectTransform* r = rtfSizeFitter.Get())
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*r);
}

void Tips::Update() {
    spendTime += engine::Time::UnscaledDeltaTime();
    if (spendTime >= destroyTime) {
        engine::Destroy(&GetNode());
        return;
    }
    ApplyAlpha();
}

float Tips::Alpha() const {
    if (fadeTime <= 0)
        return 1;
    float in = spendTime / fadeTime;
    float out = (destroyTime - spendTime) / fadeTime;
    // With lifetime 2 and fade 0.25, ages 0.125 and 1.875 both give 0.5; in between, the clamp
    // holds it at 1.
    return engine::Mathf::Clamp01(std::min(in, out));
}

void Tips::ApplyAlpha() {
    if (auto* group = GetComponent<engine::CanvasGroup>())
        group->alpha = Alpha();
}
