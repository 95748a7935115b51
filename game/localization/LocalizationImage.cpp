/*
 * Swaps an image's sprite for the current language's entry, or the default when there is none.
 */
#include "game/localization/LocalizationImage.h"

#include "engine/ui/Image.h"

TRAYFALL_COMPONENT(LocalizationImage) {
    type.Field("defaultSprite", &LocalizationImage::defaultSprite)
        .Field("languageSprites", &LocalizationImage::languageSprites);
}

void LocalizationImage::Awake() {
    image = GetComponent<engine::Image>();
}

void LocalizationImage::RefreshDisplay() {
    // Without an image widget, taken in Awake, there is nothing to refresh.
    if (!image)
        return;
    const LanguageSprite* entry = FindEntry(languageSprites);
    image->sprite = entry ? entry->sprite : defaultSprite;
    image->SetNativeSize();
}
