/*
 * Ties a component to the language-change event while it is enabled, with listenerId_ holding the
 * subscription and 0 meaning none.
 */
#include "game/localization/LocalizedComponent.h"

#include "game/localization/LanguageData.h"

LocalizedComponent::~LocalizedComponent() {
    Unsubscribe();
}

void LocalizedComponent::OnEnable() {
    // Drops an earlier subscription first, so enabling twice cannot leave two listeners.
    Unsubscribe();
    listenerId_ = LanguageData::OnLanguageChanged.AddListener([this] { RefreshDisplay(); });
    RefreshDisplay();
}

void LocalizedComponent::OnDisable() {
    Unsubscribe();
}

void LocalizedComponent::OnDestroy() {
    Unsubscribe();
}

Language LocalizedComponent::Current() {
    return LanguageData::CurLanguage();
}

void LocalizedComponent::Unsubscribe() {
    if (listenerId_ != 0)
        LanguageData::OnLanguageChanged.RemoveListener(listenerId_);
    listenerId_ = 0;
}
