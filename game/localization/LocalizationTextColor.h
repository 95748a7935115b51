// Gives the text widget of this object a per-language colour.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/localization/LanguageFields.h"
#include "game/localization/LocalizedComponent.h"

#include <string>
#include <vector>

namespace engine {
class Text;
}

struct LanguageColor {
    static constexpr bool IsLanguageEntry = true;
    Language language = Language::English;
    engine::Color color = engine::Color::White();

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("language", r.language);
        v("color", r.color);
    }
};

class LocalizationTextColor : public LocalizedComponent {
public:
    engine::Color defaultColor = engine::Color::White();
    std::vector<LanguageColor> languageColors;
    engine::Ref<engine::Text> text; // the text widget of this object, taken on creation

    std::string TypeName() const override { return "LocalizationTextColor"; }
    void Awake() override;
    void RefreshDisplay() override;
};
