// An image that shows a per-language sprite, at the sprite's native size.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "game/localization/LanguageFields.h"
#include "game/localization/LocalizedComponent.h"

#include <string>
#include <vector>

namespace engine {
class Image;
}

struct LanguageSprite {
    static constexpr bool IsLanguageEntry = true;
    Language language = Language::English;
    engine::AssetRef<engine::Sprite> sprite;

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("language", r.language);
        v("sprite", r.sprite);
    }
};

class LocalizationImage : public LocalizedComponent {
public:
    engine::AssetRef<engine::Sprite> defaultSprite;
    std::vector<LanguageSprite> languageSprites;
    engine::Ref<engine::Image> image; // the image widget of this object, taken on creation

    std::string TypeName() const override { return "LocalizationImage"; }
    void Awake() override;
    // The first entry's sprite for the current language, else the default; then native size.
    void RefreshDisplay() override;
};
