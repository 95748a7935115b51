// The language the game shows and the texts of the language table. The language follows the
// host's locale on every use (it has no setting of its own); the table is read on first use and
// kept for the run.
#pragma once

#include "engine/ui/UIEvent.h"
#include "game/localization/Language.h"
#include "game/tables/XlsxInfo.h"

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
    // The language in use: SystemLanguage, evaluated anew each time.
    static Language CurLanguage() { return SystemLanguage(); }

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
