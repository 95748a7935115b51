/*
 * Switches objects on and off by language, with a default for languages that have no entry.
 */
#include "game/localization/LocalizationPart.h"

TRAYFALL_COMPONENT(LocalizationPart) {
    type.Field("defaultObeject", &LocalizationPart::defaultObeject)
        .Field("languageObjects", &LocalizationPart::languageObjects);
}

void LocalizationPart::RefreshDisplay() {
    // All off before any goes on, so an object listed under two languages stays visible if either
    // matches.
    for (const auto& entry : languageObjects)
        if (entry.obeject)
            entry.obeject->SetActive(false);
    Language language = Current();
    bool matched = false;
    for (const auto& entry : languageObjects) {
        if (entry.language != language)
            continue;
        matched = true;
        if (entry.obeject)
            entry.obeject->SetActive(true);
    }
    if (defaultObeject)
        defaultObeject->SetActive(!matched);
}
