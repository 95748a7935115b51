// The language the game shows and the texts of the language table. The language is the one the
// player chose in the settings, else it follows the host's locale on every use; the table is read
// on first use and kept for the run.
#pragma once

#include "engine/ui/UIEvent.h"
#include "game/localization/Language.h"
#include "game/tables/XlsxInfo.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

class LanguageData {
public:
    // Raised by whoever changes the language; the localized components refresh on it.
    static inline engine::UIEvent<> OnLanguageChanged;

    // Rows by key. The first use reads the table; a table that cannot be read is logged and
    // leaves the map empty, so every lookup answers with its key.
    static const std::unordered_map<std::string, XlsxInfo::LanguageInfo>& LanguageInfoDic();

    // From the host's language and country: EN, JA, KO, RU as such, ZH by country (TW and HK
    // traditional, any other simplified); anything else English.
    static Language SystemLanguage();
    // The languages the table is written in, which the player may choose, in the settings' order.
    static constexpr std::array<Language, 6> OfferedLanguages{Language::English,           Language::Japanese,
                                                              Language::Korean,            Language::SimplifiedChinese,
                                                              Language::TraditionalChinese, Language::Russian};
    // The player's choice (the persisted "GameLanguage"); none: the device's language. A stored
    // name that is not one of the offered languages reads as none.
    static std::optional<Language> ChosenLanguage();
    // Stores the choice, makes the text engine draw its faces and raises OnLanguageChanged.
    static void SetChosenLanguage(std::optional<Language> language);
    // The language in use: the chosen one, else SystemLanguage, evaluated anew each time.
    static Language CurLanguage() { return ChosenLanguage().value_or(SystemLanguage()); }

    // The text of `key` in the current language; an empty cell falls back to English, then to the
    // key. An absent key is logged and answered with the key itself.
    static std::string GetLocalization(const std::string& key);
    // An amount in the wallet's smallest display unit (cent, ten won, yen) in the current
    // language's currency form: "₩12340", "¥1234", "$12.34"; the plain number otherwise (logged).
    static std::string ConvertCashToLanguage(int cashCount);

    // The cell of `row` for `language` ("" for a value outside the enumeration).
    static const std::string& Column(const XlsxInfo::LanguageInfo& row, Language language);
    // The text engine's code of a language ("en", "ja", "ko", "zh-Hans", "zh-Hant", "ru", ...).
    static std::string TextLanguageCode(Language language);
    // Makes the text engine draw with the faces of the current language. The boot calls it once
    // the host bridge is up; lookups keep it in step afterwards.
    static void ApplyTextLanguage();

    // Back to the start-up state (a new run): the table is read again at next use. Listeners of
    // OnLanguageChanged stay.
    static void Reset();
};
