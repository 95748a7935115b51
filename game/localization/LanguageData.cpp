#include "game/localization/LanguageData.h"

#include "engine/render/Text.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ExtensionsText.h"
#include "game/persistence/PlayerSettings.h"
#include "game/platform/PlatformController.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <algorithm>
#include <optional>

namespace {

// An empty optional means the table has not been read yet; an optional holding an empty map means
// it was read without yielding rows. Keeping the two apart stops a failed load from being tried
// and logged again at each lookup.
std::optional<std::unordered_map<std::string, XlsxInfo::LanguageInfo>>& Table() {
    static std::optional<std::unordered_map<std::string, XlsxInfo::LanguageInfo>> table;
    return table;
}

std::unordered_map<std::string, XlsxInfo::LanguageInfo> BuildTable() {
    std::unordered_map<std::string, XlsxInfo::LanguageInfo> dic;
    std::vector<XlsxInfo::LanguageInfo> rows;
    try {
        rows = XlsxJsonStructureLoader::Load<XlsxInfo::LanguageInfo>();
    } catch (const std::exception& e) {
        Dbg::LogError(std::string("LanguageData::LanguageInfoDic(): ") + e.what() + "; texts show their keys");
        return dic;
    }
    dic.reserve(rows.size());
    for (auto& row : rows) {
        // The key is copied first because the row is moved into the map on the next line, and the
        // duplicate message still needs it.
        std::string key = row.Key;
        if (!dic.emplace(key, std::move(row)).second)
            Dbg::LogError("LanguageData::LanguageInfoDic(): the key \"" + key +
                          "\" is in the table twice; its first row is kept");
    }
    return dic;
}

} // namespace

// The returned reference points into the static table, so it must not be kept across Reset.
const std::unordered_map<std::string, XlsxInfo::LanguageInfo>& LanguageData::LanguageInfoDic() {
    auto& table = Table();
    if (!table)
        table = BuildTable();
    return *table;
}

// The codes are compared exactly, in upper case: "ja" would fall through to English. The country
// is asked for only when the language is ZH, so ZH with HK gives traditional and ZH with CN
// simplified.
Language LanguageData::SystemLanguage() {
    std::string language = PlatformController::Language();
    if (language == "EN")
        return Language::English;
    if (language == "JA")
        return Language::Japanese;
    if (language == "KO")
        return Language::Korean;
    if (language == "ZH") {
        std::string country = PlatformController::Country();
        return country == "TW" || country == "HK" ? Language::TraditionalChinese : Language::SimplifiedChinese;
    }
    if (language == "RU")
        return Language::Russian;
    return Language::English;
}

std::optional<Language> LanguageData::ChosenLanguage() {
    std::optional<Language> chosen = LanguageFromName(PlayerSettings::GameLanguage.Value());
    // A name can be a valid enumerator and still not count: "French" parses, but it is not among
    // the offered languages, so the device's language applies.
    if (chosen && std::find(OfferedLanguages.begin(), OfferedLanguages.end(), *chosen) != OfferedLanguages.end())
        return chosen;
    return std::nullopt;
}

// The order matters. ApplyTextLanguage reads the choice back through CurLanguage, so the new name
// has to be stored first, and the text engine has to be switched before the listeners refresh
// their labels.
void LanguageData::SetChosenLanguage(std::optional<Language> language) {
    PlayerSettings::GameLanguage.SetValue(language ? LanguageName(*language) : std::string());
    ApplyTextLanguage();
    OnLanguageChanged.Invoke();
}

// Returns a reference into the row, so it lives only as long as the row does; the fallback below
// is static for the same reason.
const std::string& LanguageData::Column(const XlsxInfo::LanguageInfo& row, Language language) {
    switch (language) {
    case Language::English:
        return row.English;
    case Language::Portugal:
        return row.Portugal;
    case Language::Spanish:
        return row.Spanish;
    case Language::Vietnamese:
        return row.Vietnamese;
    case Language::Indonesia:
        return row.Indonesia;
    case Language::Indian:
        return row.Indian;
    case Language::Malaysian:
        return row.Malaysian;
    case Language::French:
        return row.French;
    case Language::Thai:
        return row.Thai;
    case Language::Filipino:
        return row.Filipino;
    case Language::Osmanli:
        return row.Osmanli;
    case Language::Polish:
        return row.Polish;
    case Language::Japanese:
        return row.Japanese;
    case Language::Korean:
        return row.Korean;
    case Language::SimplifiedChinese:
        return row.SimplifiedChinese;
    case Language::TraditionalChinese:
        return row.TraditionalChinese;
    case Language::Russian:
        return row.Russian;
    }
    static const std::string none;
    return none;
}

std::string LanguageData::GetLocalization(const std::string& key) {
    const auto& dic = LanguageInfoDic();
    auto it = dic.find(key);
    if (it == dic.end()) {
        Dbg::LogErrorFormat("LanguageInfoDic doesn't contains key:{0}", key);
        return key;
    }
    Language language = CurLanguage();
    // The host's locale may have changed since the last lookup, so the text engine is brought to
    // the language whose text is about to be returned.
    engine::TextEngine::SetLanguage(TextLanguageCode(language)); // no-op unless the locale changed
    const std::string& text = Column(it->second, language);
    if (!text.empty())
        return text;
    if (!it->second.English.empty())
        return it->second.English;
    return key;
}

std::string LanguageData::ConvertCashToLanguage(int cashCount) {
    Language language = CurLanguage();
    switch (language) {
    case Language::Korean:
        // The amount counts tens of won, so a zero is appended instead of multiplying, which also
        // cannot overflow: 1234 becomes "₩12340". An amount of 0 gets no extra digit and stays
        // "₩0".
        return "₩" + std::to_string(cashCount) + (cashCount >= 1 ? "0" : "");
    case Language::Japanese:
        return "¥" + std::to_string(cashCount);
    case Language::English:
        return Extensions::ToCashString(cashCount, true);
    default:
        Dbg::LogErrorFormat("LanguageInfo doesn't have language:{0}", LanguageName(language));
        return std::to_string(cashCount);
    }
}

std::string LanguageData::TextLanguageCode(Language language) {
    switch (language) {
    case Language::English:
        return "en";
    case Language::Portugal:
        return "pt";
    case Language::Spanish:
        return "es";
    case Language::Vietnamese:
        return "vi";
    case Language::Indonesia:
        return "id";
    case Language::Indian:
        return "hi";
    case Language::Malaysian:
        return "ms";
    case Language::French:
        return "fr";
    case Language::Thai:
        return "th";
    case Language::Filipino:
        return "fil";
    case Language::Osmanli:
        return "tr";
    case Language::Polish:
        return "pl";
    case Language::Japanese:
        return "ja";
    case Language::Korean:
        return "ko";
    case Language::SimplifiedChinese:
        return "zh-Hans";
    case Language::TraditionalChinese:
        return "zh-Hant";
    case Language::Russian:
        return "ru";
    }
    // Reached only by a value outside the enumeration, for instance one cast from a number.
    return "en";
}

void LanguageData::ApplyTextLanguage() {
    engine::TextEngine::SetLanguage(TextLanguageCode(CurLanguage()));
}

// Only the table is forgotten; the stored language choice and the text engine's current locale
// stay as they are.
void LanguageData::Reset() {
    Table().reset();
}
