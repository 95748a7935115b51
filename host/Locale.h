// The device's language and country as the host reports them: "ll_CC" (language in lower case,
// country in upper case), from an explicit tag or the environment's locale.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// "zh_TW", "zh-tw", "PT_br" -> "zh_TW", "zh_TW", "pt_BR"; nullopt for anything else (a language of
// two or three letters, then '_' or '-', then a country of two letters or three digits).
std::optional<std::string> NormalizeLanguageTag(std::string_view tag);

// The locale of the environment, read as the C library does (LC_ALL, then LC_MESSAGES, then LANG),
// without its codeset or modifier ("de_AT.UTF-8@euro" -> "de_AT"). A bare language gets its usual
// country ("ja" -> "ja_JP"); the C and POSIX locales and anything unreadable give "en_US".
using EnvironmentReader = std::function<const char*(const char* name)>;
std::string LanguageAndCountryFromEnvironment(const EnvironmentReader& getenv);
std::string LanguageAndCountryFromEnvironment();

} // namespace host
