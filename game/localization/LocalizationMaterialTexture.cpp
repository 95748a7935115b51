/*
 * Sets a material's main texture from the current language's entry, or from the default texture
 * when no entry matches.
 */
#include "game/localization/LocalizationMaterialTexture.h"

TRAYFALL_COMPONENT(LocalizationMaterialTexture) {
    type.Field("material", &LocalizationMaterialTexture::material)
        .Field("defaultTexture", &LocalizationMaterialTexture::defaultTexture)
        .Field("languageTextures", &LocalizationMaterialTexture::languageTextures);
}

void LocalizationMaterialTexture::RefreshDisplay() {
    // The material is optional; without one the refresh does nothing.
    if (!material)
        return;
    const LanguageTexture* entry = FindEntry(languageTextures);
    material->SetMainTexture(entry ? entry->texture : defaultTexture);
}
