/*
 * Converts languages to and from their names, and reads and writes them as prefab fields. All of
 * it rests on one name table indexed by the enumeration value minus one.
 */
#include "game/localization/LanguageFields.h"

#include <array>

namespace {
// The order must follow the enumeration, which starts at 1: Japanese is 13 and sits at index 12. A
// new language needs its name at the matching place.
constexpr std::array<const char*, 17> names{
    "English", "Portugal", "Spanish", "Vietnamese", "Indonesia", "Indian", "Malaysian",         "French",
    "Thai",    "Filipino", "Osmanli", "Polish",     "Japanese",  "Korean", "SimplifiedChinese", "TraditionalChinese",
    "Russian"};
} // namespace

std::string LanguageName(Language language) {
    int i = static_cast<int>(language);
    if (i >= 1 && i <= static_cast<int>(names.size()))
        return names[i - 1];
    return std::to_string(i);
}

std::optional<Language> LanguageFromName(std::string_view name) {
    // The match is exact, including case.
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return static_cast<Language>(i + 1);
    return std::nullopt;
}

namespace engine {

void FieldTraits<Language, void>::Read(Language& v, const Json& j, InstantiateContext&, const std::string& where) {
    if (j.is_number_integer()) {
        int i = j.get<int>();
        if (i < 1 || i > static_cast<int>(names.size()))
            throw PrefabError("Prefab::Instantiate(): " + where + " has no language " + std::to_string(i));
        // Assigned after the range check, so a refused number leaves the field as it was.
        v = static_cast<Language>(i);
        return;
    }
    if (j.is_string()) {
        auto found = LanguageFromName(j.get<std::string>());
        if (!found)
            throw PrefabError("Prefab::Instantiate(): " + where + " has no language \"" + j.get<std::string>() + "\"");
        v = *found;
        return;
    }
    throw PrefabError("Prefab::Instantiate(): " + where + " must be a language name or number");
}

Json FieldTraits<Language, void>::Write(const Language& v, const SerializeContext&) {
    int i = static_cast<int>(v);
    if (i >= 1 && i <= static_cast<int>(names.size()))
        return names[i - 1];
    // A value outside the table is written as its bare number; Read accepts numbers from 1 to the
    // table's size.
    return i;
}

} // namespace engine
