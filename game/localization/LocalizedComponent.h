// The lifecycle shared by the localized components: while enabled they listen to
// LanguageData::OnLanguageChanged, and they refresh once each time they are enabled.
#pragma once

#include "engine/core/Component.h"
#include "game/localization/Language.h"

#include <vector>

class LocalizedComponent : public engine::Component {
public:
    ~LocalizedComponent() override;

    // Shows the current language's variant.
    virtual void RefreshDisplay() = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    // The first entry of `entries` for the current language; null when none matches.
    template <class E> static const E* FindEntry(const std::vector<E>& entries);
    static Language Current();

private:
    void Unsubscribe();
    int listenerId_ = 0;
};

template <class E> const E* LocalizedComponent::FindEntry(const std::vector<E>& entries) {
    Language language = Current();
    for (const auto& e : entries)
        if (e.language == language)
            return &e;
    return nullptr;
}
