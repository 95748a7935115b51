/*
 * Checks how a locale is picked from environment variables, and how a language tag given directly
 * is brought into the form "pt_BR" or refused.
 */
#include "host/Locale.h"

#include <gtest/gtest.h>

#include <string>

TEST(LocaleTest, TheEnvironmentsLocaleGivesLanguageAndCountry) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::string expected;
    } cases[] = {
        {nullptr, nullptr, "de_AT.UTF-8@euro", "de_AT"},
        {"ja_JP.UTF-8", nullptr, "de_DE.UTF-8", "ja_JP"},
        {"", "zh_TW.Big5", "en_GB", "zh_TW"},
        {nullptr, nullptr, "C", "en_US"},
        {nullptr, nullptr, "POSIX", "en_US"},
        {nullptr, nullptr, "fr", "fr_FR"},
        {nullptr, nullptr, nullptr, "en_US"},
        {nullptr, nullptr, "es_419.UTF-8", "es_419"},
    };
    // LC_ALL goes before LC_MESSAGES and that before LANG, but an empty value counts as unset: ""
    // with "zh_TW.Big5" gives "zh_TW".
    for (const auto& c : cases) {
        // The lookup is passed in as a function, so the cases need not change the process's real
        // environment.
        auto env = [&](const char* name) -> const char* {
            std::string n = name;
            return n == "LC_ALL" ? c.lcAll : n == "LC_MESSAGES" ? c.lcMessages : n == "LANG" ? c.lang : nullptr;
        };
        EXPECT_EQ(host::LanguageAndCountryFromEnvironment(env), c.expected) << (c.lang ? c.lang : "(none)");
    }
}

TEST(LocaleTest, ExplicitTagsAreNormalisedOrRefused) {
    EXPECT_EQ(host::NormalizeLanguageTag("PT-br"), "pt_BR");
    EXPECT_EQ(host::NormalizeLanguageTag("zh_TW"), "zh_TW");
    EXPECT_EQ(host::NormalizeLanguageTag("es_419"), "es_419");
    // A refused tag gives nullopt and not a default locale.
    EXPECT_EQ(host::NormalizeLanguageTag("english"), std::nullopt);
    EXPECT_EQ(host::NormalizeLanguageTag("en_USA"), std::nullopt);
    EXPECT_EQ(host::NormalizeLanguageTag("e1_US"), std::nullopt);
    EXPECT_EQ(host::NormalizeLanguageTag(""), std::nullopt);
}
