// Shows the objects meant for the current language (several may be), or the default object when
// none is.
#pragma once

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "game/localization/LanguageFields.h"
#include "game/localization/LocalizedComponent.h"

#include <string>
#include <vector>

struct LanguageObject {
    static constexpr bool IsLanguageEntry = true;
    Language language = Language::English;
    engine::Ref<engine::Node> obeject;

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("language", r.language);
        v("obeject", r.obeject);
    }
};

class LocalizationPart : public LocalizedComponent {
public:
    engine::Ref<engine::Node> defaultObeject;
    std::vector<LanguageObject> languageObjects;

    std::string TypeName() const override { return "LocalizationPart"; }
    void RefreshDisplay() override;
};
