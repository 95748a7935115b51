// The language from the device locale, text lookup with its fallbacks, and cash in the language's
// currency form.
#include "engine/host/ScriptedHost.h"
#include "engine/render/Text.h"
#include "game/platform/CrossAndroid.h"
#include "game/tables/TextKeys.h"
#include "tests/game/localization/LocalizationFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

TEST_F(LocalizationTest, TheLanguageFollowsTheDeviceLocale) {
    // Language and country are both read for Chinese: TW and HK give Traditional, while CN, SG and
    // no country give Simplified. A lower-case country with a script suffix, as in zh_tw_#Hant,
    // still gives Traditional. Languages outside the known set end at English.
    struct Case {
        std::string locale;
        Language language;
        std::string textCode;
        std::string levelText;
    } cases[] = {
        {"en_US", Language::English, "en", "Level"},
        {"en", Language::English, "en", "Level"},
        {"ja_JP", Language::Japanese, "ja", "レベル"},
        {"ko_KR", Language::Korean, "ko", "레벨"},
        {"zh_CN", Language::SimplifiedChinese, "zh-Hans", "关卡"},
        {"zh_SG", Language::SimplifiedChinese, "zh-Hans", "关卡"},
        {"zh", Language::SimplifiedChinese, "zh-Hans", "关卡"},
        {"zh_TW", Language::TraditionalChinese, "zh-Hant", "關卡"},
        {"zh_HK", Language::TraditionalChinese, "zh-Hant", "關卡"},
        {"zh_tw_#Hant", Language::TraditionalChinese, "zh-Hant", "關卡"},
        {"ru_RU", Language::Russian, "ru", "Уровень"},
        {"fr_FR", Language::English, "en", "Level"}, // French is never chosen from the device
        {"pt_BR", Language::English, "en", "Level"},
        {"ja_TW", Language::Japanese, "ja", "レベル"}, // the country counts for Chinese alone
    };
    for (const auto& c : cases) {
        // Drops the previous case's locale before the next is set. LanguageData is not reset, so
        // one reading of the table serves all the cases and only the language changes.
        PlatformController::Reset();
        SetLocale(c.locale);
        EXPECT_EQ(LanguageData::SystemLanguage(), c.language) << c.locale;
        EXPECT_EQ(LanguageData::CurLanguage(), c.language) << c.locale;
        EXPECT_EQ(LanguageData::GetLocalization(TextKeys::LevelCaption), c.levelText) << c.locale;
        // Nothing here calls ApplyTextLanguage: the calls above have already handed the language
        // to the text engine.
        EXPECT_EQ(engine::TextEngine::Language(), c.textCode) << c.locale;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(LocalizationTest, TheLocaleComesFromTheHostOnceAndSetsTheTextFaces) {
    // The fixture has set en_US directly. Clearing it makes the next lookup ask the host.
    ResetRun();
    auto host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
    PlatformController::Init();
    // The answer must be in place before the first use of the language, because it is fetched once
    // and then kept.
    host->SetResult("getLanguageAndCountry", std::string("zh_TW"));
    // Starts the text engine on another language, so that zh-Hant below can only come from
    // ApplyTextLanguage.
    engine::TextEngine::SetLanguage("en");

    LanguageData::ApplyTextLanguage();
    EXPECT_EQ(engine::TextEngine::Language(), "zh-Hant");
    EXPECT_EQ(LanguageData::GetLocalization(TextKeys::LevelCaption), "關卡");
    EXPECT_EQ(LanguageData::GetLocalization(TextKeys::LevelCaption), "關卡");
    // One call to the host serves the text faces and both lookups.
    EXPECT_EQ(host->CallsTo("getLanguageAndCountry"), 1);
}

TEST_F(LocalizationTest, AnEmptyCellFallsBackToEnglishThenToTheKeyWithoutALog) {
    // The order is the language's own cell, then English, then the key. For no-japanese, Japanese
    // falls back to "Coins" while Korean has its own cell. A missing cell (no-texts) and an empty
    // one (empty-texts) count the same, and "Level {0}" comes back with its placeholder unfilled.
    struct Case {
        std::string locale, key, expected;
    } cases[] = {
        {"ja_JP", "no-japanese", "Coins"},         {"ko_KR", "no-japanese", "코인"},
        {"ja_JP", "english-only", "Only English"}, {"zh_TW", "english-only", "Only English"},
        {"ja_JP", "no-texts", "no-texts"},         {"en_US", "no-texts", "no-texts"},
        {"ko_KR", "empty-texts", "empty-texts"},   {"en_US", "level", "Level {0}"},
    };
    for (const auto& c : cases) {
        PlatformController::Reset();
        SetLocale(c.locale);
        EXPECT_EQ(LanguageData::GetLocalization(c.key), c.expected) << c.locale << " " << c.key;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(LocalizationTest, AnAbsentKeyIsLoggedAndShownAsItself) {
    SetLocale("ja_JP");
    EXPECT_EQ(LanguageData::GetLocalization("没有这个键"), "没有这个键");
    // Braces in an unknown key are plain text, both in the result and in the log line.
    EXPECT_EQ(LanguageData::GetLocalization("{0} stays"), "{0} stays");
    // Unlike a row with empty cells, a key with no row at all is logged, once per lookup here.
    EXPECT_THAT(Errors(), ElementsAre("LanguageInfoDic doesn't contains key:没有这个键",
                                      "LanguageInfoDic doesn't contains key:{0} stays"));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0].rfind('[', 0), 0u) << "the line carries the log's time stamp";
}

TEST_F(LocalizationTest, TheTableIsReadOnceForTheRun) {
    EXPECT_EQ(LanguageData::GetLocalization(TextKeys::LevelCaption), "Level");
    std::filesystem::remove(TableFile());
    // The resources now no longer know the file, but LanguageData is not reset, so the texts must
    // come from the table it already holds.
    engine::Resources::Refresh();
    EXPECT_EQ(LanguageData::GetLocalization(TextKeys::LevelCaption), "Level");
    EXPECT_EQ(LanguageData::LanguageInfoDic().size(), 11u);
}

TEST_F(LocalizationTest, AMissingTableIsLoggedAndEveryTextShowsItsKey) {
    std::filesystem::remove(TableFile());
    engine::Resources::Refresh();
    // Without this a table read earlier would still answer and the missing file would go
    // unnoticed.
    LanguageData::Reset();
    EXPECT_EQ(LanguageData::GetLocalization(TextKeys::LevelCaption), "关卡");
    auto errors = Errors();
    ASSERT_GE(errors.size(), 2u) << ::testing::PrintToString(errors);
    // Counts from the end, since other lines may come before these two. The lookup first fails to
    // read the table, then misses the key in the empty one, so the table's line is the last but
    // one.
    const std::string& tableLine = errors[errors.size() - 2];
    EXPECT_THAT(tableLine, HasSubstr("LanguageData::LanguageInfoDic(): Jsons\\"));
    EXPECT_THAT(tableLine, HasSubstr(": was not found (table LanguageInfo); texts show their keys"));
    EXPECT_EQ(errors.back(), "LanguageInfoDic doesn't contains key:关卡");
}

TEST_F(LocalizationTest, ADuplicateKeyKeepsItsFirstRow) {
    // Both rows differ only in their text, so the result tells which one was kept. The second is
    // logged and passed over, and the table stays usable.
    WriteTexts(R"([{"Key": "twice", "English": "first"}, {"Key": "twice", "English": "second"}])");
    EXPECT_EQ(LanguageData::GetLocalization("twice"), "first");
    EXPECT_THAT(Errors(), ElementsAre("LanguageData::LanguageInfoDic(): the key \"twice\" is in the table twice; "
                                      "its first row is kept"));
}

TEST_F(LocalizationTest, CashTakesTheCurrencyFormOfTheLanguage) {
    // Korean multiplies by ten, so 1234 gives 12340; 0 stays 0, which shows that no digit is
    // simply appended. Japanese shows the number as it is, and English takes it as hundredths,
    // 1234 becoming 12.34. French runs as English and so gets dollars.
    struct Case {
        std::string locale;
        int cash;
        std::string expected;
    } cases[] = {
        {"ko_KR", 1234, "₩12340"}, {"ko_KR", 1, "₩10"},     {"ko_KR", 0, "₩0"},
        {"ja_JP", 1234, "¥1234"},  {"ja_JP", 0, "¥0"},      {"en_US", 1234, "$12.34"},
        {"fr_FR", 1234, "$12.34"}, {"zh_CN", 1234, "1234"}, {"ru_RU", 5, "5"},
    };
    for (const auto& c : cases) {
        PlatformController::Reset();
        SetLocale(c.locale);
        EXPECT_EQ(LanguageData::ConvertCashToLanguage(c.cash), c.expected) << c.locale << " " << c.cash;
    }
    // A language with no currency form gives the bare number and logs its name. Lines come in the
    // order of the cases, and the other languages add none.
    EXPECT_THAT(Errors(), ElementsAre("LanguageInfo doesn't have language:SimplifiedChinese",
                                      "LanguageInfo doesn't have language:Russian"));
}

TEST_F(LocalizationTest, TheShippedTableGivesEveryLabelItsInsertedValueInEverySelectableLanguage) {
    engine::Resources::SetRoot(std::filesystem::path(TRAYFALL_ASSETS_DIR) / "Resources");
    // Changing the root alone is not enough: a table already read would be kept. The fixture's
    // destructor puts the old root back.
    LanguageData::Reset();
    for (const char* locale : {"en_US", "ja_JP", "ko_KR", "zh_CN", "zh_HK", "ru_RU"}) {
        PlatformController::Reset();
        SetLocale(locale);
        for (const auto& use : TextKeys::All)
            if (use.arguments == 1) {
                // A text without {0} would have no place for its value, so a translation that lost
                // the placeholder fails here under its locale and use.
                EXPECT_THAT(LanguageData::GetLocalization(std::string(use.key)), HasSubstr("{0}"))
                    << locale << " " << use.use;
            }
    }
    PlatformController::Reset();
    SetLocale("zh_TW");
    EXPECT_EQ(LanguageData::GetLocalization(TextKeys::NotEnoughCoins), "金幣不足。");
    // Also covers the loop above: a key absent from the shipped table would have logged a line.
    EXPECT_THAT(Errors(), IsEmpty());
}

} // namespace
