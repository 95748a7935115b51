/*
 * Works out the language and country to report, either from a tag or from the environment's locale
 * variables. The environment path strips the codeset and modifier, tries the rest as a full tag,
 * then as a bare language, and falls back to "en_US". Letter tests and case changes are plain
 * ASCII, so the result does not depend on the C locale in force.
 */
#include "host/Locale.h"

#include <cstdlib>
#include <map>

namespace host {
namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLanguage(std::string_view s) {
    if (s.size() < 2 || s.size() > 3)
        return false;
    for (char c : s)
        if (!IsAlpha(c))
            return false;
    return true;
}

// Three digits are a numeric region, so "es_419" is accepted as it stands.
bool IsCountry(std::string_view s) {
    if (s.size() == 2)
        return IsAlpha(s[0]) && IsAlpha(s[1]);
    return s.size() == 3 && IsDigit(s[0]) && IsDigit(s[1]) && IsDigit(s[2]);
}

std::string LowerText(std::string_view s) {
    std::string out;
    for (char c : s)
        out += Lower(c);
    return out;
}

std::string UpperText(std::string_view s) {
    std::string out;
    for (char c : s)
        out += Upper(c);
    return out;
}

// The country a bare language most often means.
std::string UsualCountry(const std::string& language) {
    // Languages missing here use their own code as the country if it has two letters ("ro" gives
    // "RO"); a three-letter one such as "fil" gets "US".
    static const std::map<std::string, std::string> usual{
        {"en", "US"}, {"zh", "CN"}, {"ja", "JP"}, {"ko", "KR"}, {"pt", "BR"}, {"es", "ES"}, {"de", "DE"},
        {"fr", "FR"}, {"it", "IT"}, {"ru", "RU"}, {"ar", "SA"}, {"hi", "IN"}, {"vi", "VN"}, {"th", "TH"},
        {"id", "ID"}, {"ms", "MY"}, {"tr", "TR"}, {"nl", "NL"}, {"pl", "PL"}, {"sv", "SE"}, {"uk", "UA"},
    };
    auto it = usual.find(language);
    if (it != usual.end())
        return it->second;
    return language.size() == 2 ? UpperText(language) : "US";
}

} // namespace

// Only the first separator splits the tag, so "zh_Hant_TW" leaves "Hant_TW" as the country and is
// refused.
std::optional<std::string> NormalizeLanguageTag(std::string_view tag) {
    size_t sep = tag.find_first_of("_-");
    if (sep == std::string_view::npos)
        return std::nullopt;
    std::string_view language = tag.substr(0, sep);
    std::string_view country = tag.substr(sep + 1);
    if (!IsLanguage(language) || !IsCountry(country))
        return std::nullopt;
    return LowerText(language) + "_" + UpperText(country);
}

std::string LanguageAndCountryFromEnvironment(const EnvironmentReader& getenv) {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv ? getenv(name) : nullptr;
        // An empty variable counts as unset. The first non-empty one decides even if it is
        // unusable: LC_ALL=C with LANG=de_DE gives "en_US".
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // With neither mark present, find_first_of gives npos and substr keeps the whole text.
    // "C.UTF-8" becomes "C", too short for a language, and so ends at the fallback.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (auto tag = NormalizeLanguageTag(locale))
        return *tag;
    if (IsLanguage(locale)) {
        std::string language = LowerText(locale);
        return language + "_" + UsualCountry(language);
    }
    return "en_US";
}

std::string LanguageAndCountryFromEnvironment() {
    return LanguageAndCountryFromEnvironment([](const char* name) { return std::getenv(name); });
}

} // namespace host
