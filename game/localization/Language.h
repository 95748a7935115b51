// The languages of the text table. Prefabs write a language by name ("Japanese") or by number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Language : int32_t {
    English = 1,
    Portugal = 2,
    Spanish = 3,
    Vietnamese = 4,
    Indonesia = 5,
    Indian = 6,
    Malaysian = 7,
    French = 8,
    Thai = 9,
    Filipino = 10,
    Osmanli = 11,
    Polish = 12,
    Japanese = 13,
    Korean = 14,
    SimplifiedChinese = 15,
    TraditionalChinese = 16,
    Russian = 17,
};

// "English" ... "Russian"; the number as text for a value outside the enumeration.
std::string LanguageName(Language language);
// The language of a name; none for an unknown name.
std::optional<Language> LanguageFromName(std::string_view name);
