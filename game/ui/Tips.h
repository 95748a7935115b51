// One short tip message: its text is a key of the text table shown in the current language (or
// plain text when the tip has no localized label). It lives `destroyTime` seconds of real time,
// so tips run while the game is paused, fading in and out over `fadeTime` through the canvas
// group on its node, and then destroys itself. Several tips can be on screen at once, each with
// its own age; the container the scene gives them stacks them.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/localization/LocalizationText.h"

#include <string>

class Tips : public engine::Component {
public:
    float destroyTime = 2;                            // lifetime in seconds, set on the template
    engine::Ref<engine::Text> text;                   // plain text, used without a localized text
    engine::Ref<LocalizationText> localizationText;   // shows the text-table entry of a key
    engine::Ref<engine::RectTransform> rtfSizeFitter; // rebuilt at once to fit the text
    float fadeTime = 0.25f;                           // seconds of fading in and of fading out
    float spendTime = 0;                              // age

    std::string TypeName() const override { return "Tips"; }

    // The key (or the plain text) to show; activates the tip and fits its layout at once.
    void Init(const std::string& str);
    void Update() override;

    // The tip's opacity at its present age.
    float Alpha() const;

private:
    void ApplyAlpha();
};
