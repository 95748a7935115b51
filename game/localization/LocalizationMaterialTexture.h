// Gives a material a per-language main texture. The material asset is shared, so every surface
// drawn with it changes.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "game/localization/LanguageFields.h"
#include "game/localization/LocalizedComponent.h"

#include <string>
#include <vector>

struct LanguageTexture {
    static constexpr bool IsLanguageEntry = true;
    Language language = Language::English;
    engine::AssetRef<engine::Texture> texture;

    template <class Self, class V> static void Visit(Self& r, V&& v) {
        v("language", r.language);
        v("texture", r.texture);
    }
};

class LocalizationMaterialTexture : public LocalizedComponent {
public:
    engine::AssetRef<engine::Material> material;
    engine::AssetRef<engine::Texture> defaultTexture;
    std::vector<LanguageTexture> languageTextures;

    std::string TypeName() const override { return "LocalizationMaterialTexture"; }
    void RefreshDisplay() override;
};
