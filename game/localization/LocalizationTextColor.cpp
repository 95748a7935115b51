/*
 * Colours the object's text widget for the current language: Awake fetches the widget, and each
 * refresh takes the matching entry's colour or falls back to defaultColor.
 */
#include "game/localization/LocalizationTextColor.h"

#include "engine/ui/Text.h"

TRAYFALL_COMPONENT(LocalizationTextColor) {
    type.Field("defaultColor", &LocalizationTextColor::defaultColor)
        .Field("languageColors", &LocalizationTextColor::languageColors);
}

void LocalizationTextColor::Awake() {
    text = GetComponent<engine::Text>();
}

void LocalizationTextColor::RefreshDisplay() {
    if (!text)
        return;
    const LanguageColor* entry = FindEntry(languageColors);
    text->color = entry ? entry->color : defaultColor;
}
