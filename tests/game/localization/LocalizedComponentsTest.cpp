// The localized components: a label from the text table, and per-language images, objects,
// colours and material textures, refreshed when enabled, on their setters and on a language change.
#include "engine/core/Prefab.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/localization/LocalizationImage.h"
#include "game/localization/LocalizationMaterialTexture.h"
#include "game/localization/LocalizationPart.h"
#include "game/localization/LocalizationText.h"
#include "game/localization/LocalizationTextColor.h"
#include "tests/game/localization/LocalizationFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Helpers shared by the tests below. They build inactive nodes, fill in the component's fields and
// then activate, because a component draws itself when it is enabled and would otherwise do so
// with half-set fields. Text strings such as "Level 7" come from the fixture's text table, and the
// tests start in English unless they set a locale.
class LocalizedComponentsTest : public LocalizationTest {
protected:
    // The node gets a RectTransform as its transform, which the image test relies on when it casts
    // GetTransform() to read a size.
    static engine::Node* UINode(const std::string& name, engine::Node* parent = nullptr) {
        return engine::Node::CreateWith<engine::RectTransform>(name, parent);
    }
    // A label with its text widget; the label's fields are set before it is enabled.
    static LocalizationText* Label(const std::string& key, const std::string& insertText = "",
                                   const std::string& insertRich = "", const std::string& prefix = "",
                                   const std::string& suffix = "") {
        engine::Node* node = UINode("Label");
        // Inactive until the fields are in place, so the activation at the end gives the label its
        // first refresh with the final key, value, prefix and suffix.
        node->SetActive(false);
        node->AddComponent<engine::Text>();
        auto* label = node->AddComponent<LocalizationText>();
        label->key = key;
        label->insertText = insertText;
        label->insertRich = insertRich;
        label->prefix = prefix;
        label->suffix = suffix;
        node->SetActive(true);
        return label;
    }
    static std::string Shown(const LocalizationText* label) { return label->text->text; }
    // The locale has to be in place before the event fires, because listeners look up the current
    // language while Invoke() runs. Setting the locale without the event leaves enabled components
    // as they were.
    static void ChangeLanguage(const std::string& locale) {
        PlatformController::Reset();
        SetLocale(locale);
        LanguageData::OnLanguageChanged.Invoke();
    }
    static std::shared_ptr<engine::Sprite> SpriteOf(int width, int height) {
        return engine::Sprite::FromTexture(std::make_shared<engine::Texture>(width, height));
    }
};

TEST_F(LocalizedComponentsTest, ALabelShowsPrefixTheKeysTextWithTheInsertedValueAndSuffix) {
    // The value passes through two formats. With insertRich "<size=50>{0}</size>" the 7 first
    // becomes "<size=50>7</size>", and that result then fills the {0} of the key's text. An empty
    // insertRich inserts the value as it is. The prefix and suffix are joined on outside the
    // formatting, so "{x} " needs no escaping. The padded row inserts "ab" three times: padded on
    // the left to three characters, padded on the right to three, and at its own width.
    struct Case {
        std::string locale, key, insertText, insertRich, prefix, suffix, expected;
    } cases[] = {
        {"en_US", "level", "7", "", "", "", "Level 7"},
        {"en_US", "level", "7", "<b>{0}</b>", "", "", "Level <b>7</b>"},
        {"ja_JP", "level", "7", "<size=50>{0}</size>", "", "", "レベル<size=50>7</size>"},
        {"en_US", "关卡", "", "", "", " 12", "Level 12"},
        {"ru_RU", "关卡", "", "", "", " 7/10", "Уровень 7/10"},
        {"en_US", "关卡", "9", "", "", "", "Level"},                // a text without {0} stands unchanged
        {"en_US", "level", "{1}", "", "{x} ", "", "{x} Level {1}"}, // values are not formats
        {"en_US", "braces", "7", "", "", "", "{0} is 7"},
        {"en_US", "padded", "ab", "", "", "", "[ ab|ab |ab]"},
        {"ko_KR", "absent", "7", "", "", "", "absent"},
    };
    // Labels of earlier rounds stay alive and enabled, but the loop never fires the language
    // event, so a new locale affects just the label made after it.
    for (const auto& c : cases) {
        PlatformController::Reset();
        SetLocale(c.locale);
        auto* label = Label(c.key, c.insertText, c.insertRich, c.prefix, c.suffix);
        EXPECT_EQ(Shown(label), c.expected) << c.locale << " " << c.key;
    }
    // ElementsAre demands exactly this one message: a missing key is logged once and the key
    // itself is shown in place of a text, while the other nine rows log nothing.
    EXPECT_THAT(Errors(), ElementsAre("LanguageInfoDic doesn't contains key:absent"));
}

TEST_F(LocalizedComponentsTest, AMalformedFormatIsLoggedAndTheLabelKeepsItsText) {
    // Offsets in the messages count from zero: in "<b>{0</b>" the open brace follows the three
    // characters of "<b>", hence "at 3". The first three rows have a broken text in the table. The
    // last has a valid text but a broken insertRich, and its message names that field instead of
    // the key.
    struct Case {
        std::string key, insertRich, error;
    } cases[] = {
        {"unclosed", "",
         "LocalizationText::RefreshDisplay(): the text of key \"unclosed\" is not a valid format (an unclosed \"{\" "
         "at 6); the label keeps its text"},
        {"lone-close", "",
         "LocalizationText::RefreshDisplay(): the text of key \"lone-close\" is not a valid format (a single \"}\" "
         "at 4); the label keeps its text"},
        {"second-argument", "",
         "LocalizationText::RefreshDisplay(): the text of key \"second-argument\" is not a valid format (argument "
         "{1} where only {0} is given); the label keeps its text"},
        {"level", "<b>{0</b>",
         "LocalizationText::RefreshDisplay(): insertRich \"<b>{0</b>\" is not a valid format (an unclosed \"{\" at "
         "3); the label keeps its text"},
    };
    for (const auto& c : cases) {
        // Clearing per round lets the check below demand exactly one message, the one this case
        // causes.
        log.Clear();
        auto* label = Label("关卡", "3");
        ASSERT_EQ(Shown(label), "Level");
        // Writing the field does not redraw the label. The SetKey() call that follows does, and it
        // is that single refresh which meets the bad format, logs it and leaves "Level" standing.
        label->insertRich = c.insertRich;
        label->SetKey(c.key);
        EXPECT_EQ(Shown(label), "Level") << c.key;
        EXPECT_THAT(Errors(), ElementsAre(c.error));
    }
}

TEST_F(LocalizedComponentsTest, SettersRefreshOnlyWhenTheValueChanges) {
    auto* label = Label("level", "7");
    ASSERT_EQ(Shown(label), "Level 7");
    // The steps run in order on one label, so an expected text includes what earlier steps set.
    // SetSuffix("!") first gives "Level 7!", and repeating it changes nothing. After the "> "
    // prefix, the number 8 gives "> Level 8!". The last key's text has no {0}, so the 8 disappears
    // and "> Level!" remains.
    struct Step {
        std::function<void()> set;
        std::string expected;
    } steps[] = {
        {[&] { label->SetSuffix(""); }, "touched"},       {[&] { label->SetSuffix("!"); }, "Level 7!"},
        {[&] { label->SetSuffix("!"); }, "touched"},      {[&] { label->SetPrefix(""); }, "touched"},
        {[&] { label->SetPrefix("> "); }, "> Level 7!"},  {[&] { label->SetInsertText("7"); }, "touched"},
        {[&] { label->SetInsertText(8); }, "> Level 8!"}, {[&] { label->SetKey("level"); }, "touched"},
        {[&] { label->SetKey("关卡"); }, "> Level!"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        // A marker written straight to the widget, behind the label's back. It survives when the
        // setter finds an equal value and returns without drawing, and is overwritten when a
        // refresh happens.
        label->text->text = "touched";
        steps[i].set();
        EXPECT_EQ(Shown(label), steps[i].expected) << "step " << i;
    }
    EXPECT_EQ(label->Key(), "关卡");
    EXPECT_EQ(label->Prefix(), "> ");
    EXPECT_EQ(label->Suffix(), "!");
}

TEST_F(LocalizedComponentsTest, InsertTextReadsThroughTheRichFormat) {
    auto* label = Label("level", "7");
    EXPECT_EQ(label->InsertText(), "7");
    // InsertText() formats on reading, so the new insertRich counts at once without a refresh, and
    // the plain 7 in the insertText field is kept.
    label->insertRich = "<color=#FFD800>{0}</color>";
    EXPECT_EQ(label->InsertText(), "<color=#FFD800>7</color>");
}

TEST_F(LocalizedComponentsTest, EnabledComponentsFollowALanguageChange) {
    auto* label = Label("level", "3");
    engine::Node* colored = UINode("Colored");
    auto* colorText = colored->AddComponent<engine::Text>();
    auto* color = colored->AddComponent<LocalizationTextColor>();
    // This node is active while its components are added, so the colour component was enabled
    // before it had any entries. The explicit RefreshDisplay() makes it look at the list now.
    // English has no entry, which leaves the default white.
    color->languageColors = {{Language::Japanese, engine::Color{1, 0, 0, 1}}};
    color->RefreshDisplay();
    EXPECT_EQ(Shown(label), "Level 3");
    EXPECT_EQ(colorText->color, engine::Color::White());
    // One listener for the label and one for the colour component: enabling subscribes.
    EXPECT_EQ(LanguageData::OnLanguageChanged.ListenerCount(), 2u);

    PlatformController::Reset();
    SetLocale("ja_JP");
    EXPECT_EQ(Shown(label), "Level 3") << "the locale alone refreshes nothing";
    LanguageData::OnLanguageChanged.Invoke();
    EXPECT_EQ(Shown(label), "レベル3");
    EXPECT_EQ(colorText->color, (engine::Color{1, 0, 0, 1}));

    // Disabling unsubscribes, so the count drops to one and the label misses the next change,
    // while the colour component still follows it back to white.
    label->SetEnabled(false);
    EXPECT_EQ(LanguageData::OnLanguageChanged.ListenerCount(), 1u);
    ChangeLanguage("en_US");
    EXPECT_EQ(Shown(label), "レベル3") << "a disabled label does not listen";
    EXPECT_EQ(colorText->color, engine::Color::White());
    // Enabling redraws from the current language, which makes up for a change that came while the
    // label was not listening.
    label->SetEnabled(true);
    EXPECT_EQ(Shown(label), "Level 3") << "enabling refreshes";

    // Destruction has to unsubscribe as well, or the static event would go on calling components
    // that are gone. The count is read after a frame has run, once the destroyed nodes have been
    // dealt with.
    engine::Destroy(&label->GetNode());
    engine::Destroy(colored);
    rt.RunFrames(1);
    EXPECT_EQ(LanguageData::OnLanguageChanged.ListenerCount(), 0u);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(LocalizedComponentsTest, APartShowsTheCurrentLanguagesObjectsOrElseItsDefault) {
    engine::Node* root = engine::Node::Create("Part");
    root->SetActive(false);
    engine::Node* fallback = engine::Node::Create("Default", root);
    engine::Node* ja1 = engine::Node::Create("Ja1", root);
    engine::Node* ja2 = engine::Node::Create("Ja2", root);
    engine::Node* ko = engine::Node::Create("Ko", root);
    auto* part = root->AddComponent<LocalizationPart>();
    part->defaultObeject = fallback;
    // Japanese appears twice, with Korean in between, because a part shows every object listed for
    // the language. An image, tested below, takes just the first matching entry.
    part->languageObjects = {{Language::Japanese, ja1}, {Language::Korean, ko}, {Language::Japanese, ja2}};
    // The starting states are the exact opposite of what English needs: the default is off and the
    // language objects are on. The first case therefore passes only if the part writes all four
    // flags, including switching objects off.
    for (engine::Node* n : {fallback, ja1, ja2, ko})
        n->SetActive(n != fallback);
    root->SetActive(true);

    // The last locale has no entry and comes after one that has, so the default must come back and
    // the Korean object must go off again.
    struct Case {
        std::string locale;
        bool fallback, ja1, ja2, ko;
    } cases[] = {
        {"en_US", true, false, false, false},
        {"ja_JP", false, true, true, false},
        {"ko_KR", false, false, false, true},
        {"zh_TW", true, false, false, false},
    };
    for (const auto& c : cases) {
        ChangeLanguage(c.locale);
        EXPECT_EQ(fallback->ActiveSelf(), c.fallback) << c.locale;
        EXPECT_EQ(ja1->ActiveSelf(), c.ja1) << c.locale;
        EXPECT_EQ(ja2->ActiveSelf(), c.ja2) << c.locale;
        EXPECT_EQ(ko->ActiveSelf(), c.ko) << c.locale;
    }
}

TEST_F(LocalizedComponentsTest, AnImageShowsTheLanguagesSpriteOrElseTheDefaultAtNativeSize) {
    auto fallback = SpriteOf(64, 32);
    auto japanese = SpriteOf(120, 48);
    auto japaneseLater = SpriteOf(10, 10);

    engine::Node* plain = UINode("Plain");
    auto* plainImage = plain->AddComponent<engine::Image>();
    plain->SetActive(false);
    // With no language entries at all, the default sprite and its size must hold in any language;
    // the loop below runs through three of them.
    auto* noEntries = plain->AddComponent<LocalizationImage>();
    noEntries->defaultSprite = fallback;
    plain->SetActive(true);

    engine::Node* title = UINode("Title");
    auto* titleImage = title->AddComponent<engine::Image>();
    title->SetActive(false);
    auto* localized = title->AddComponent<LocalizationImage>();
    localized->defaultSprite = fallback;
    localized->languageSprites = {{Language::Japanese, japanese}, {Language::Japanese, japaneseLater}};
    title->SetActive(true);

    // The static_cast is unchecked, so this may be used only on nodes made with UINode(), whose
    // transform is a RectTransform.
    auto size = [](engine::Node* n) { return static_cast<engine::RectTransform&>(n->GetTransform()).Size(); };
    for (const char* locale : {"en_US", "ja_JP", "ko_KR"}) {
        ChangeLanguage(locale);
        EXPECT_EQ(plainImage->sprite, fallback) << locale;
        EXPECT_EQ(size(plain), (engine::Vector2{64, 32})) << locale;
    }
    ChangeLanguage("ja_JP");
    EXPECT_EQ(titleImage->sprite, japanese) << "the first entry wins";
    EXPECT_EQ(size(title), (engine::Vector2{120, 48}));
    // Leaving Japanese must restore the size along with the sprite. If only the sprite changed,
    // the 64 by 32 default would be stretched over the 120 by 48 rectangle of the Japanese one.
    ChangeLanguage("ru_RU");
    EXPECT_EQ(titleImage->sprite, fallback);
    EXPECT_EQ(size(title), (engine::Vector2{64, 32}));
}

TEST_F(LocalizedComponentsTest, AMaterialGetsTheLanguagesTextureForEveryUser) {
    // The component and the test hold the same material object, and the texture is set on that
    // object and not on a copy. Whatever else shares the material changes with it.
    auto material = std::make_shared<engine::Material>("Unlit");
    auto fallback = std::make_shared<engine::Texture>(4, 4);
    auto korean = std::make_shared<engine::Texture>(8, 8);
    engine::Node* node = engine::Node::Create("Sign");
    node->SetActive(false);
    auto* texture = node->AddComponent<LocalizationMaterialTexture>();
    texture->material = material;
    texture->defaultTexture = fallback;
    texture->languageTextures = {{Language::Korean, korean}};
    node->SetActive(true);
    EXPECT_EQ(material->MainTexture(), fallback);
    ChangeLanguage("ko_KR");
    EXPECT_EQ(material->MainTexture(), korean);
}

TEST_F(LocalizedComponentsTest, PrefabsAuthorTheComponentsWithLanguagesByName) {
    // Instantiating enables the components, and they draw at that moment, so the language has to
    // be chosen first. No language event is fired in this test.
    SetLocale("ja_JP");
    // Object references are written as node names, and a language as its name or its number. The
    // keys "defaultObeject" and "obeject" must keep this spelling to match the fields. "Default"
    // and "Ko" start active and "Ja" inactive, the reverse of what Japanese needs, so the part has
    // to change all three.
    auto tree = engine::Json::parse(R"({
        "name": "Window", "transform": {"type": "RectTransform"},
        "components": [{"type": "LocalizationPart", "fields": {
            "defaultObeject": "Default",
            "languageObjects": [{"language": "Japanese", "obeject": "Ja"}, {"language": 14, "obeject": "Ko"}]}}],
        "children": [
            {"name": "Default"}, {"name": "Ja", "active": false}, {"name": "Ko"},
            {"name": "Label", "transform": {"type": "RectTransform"}, "components": [
                {"type": "Text"},
                {"type": "LocalizationText", "fields": {"key": "level", "insertText": "3", "suffix": "!"}},
                {"type": "LocalizationTextColor", "fields": {
                    "defaultColor": [1, 1, 1, 1], "languageColors": [{"language": "Japanese", "color": [0, 0, 1, 1]}]}}
            ]}]})");
    engine::Node* window = engine::Prefab::Instantiate(tree);
    EXPECT_FALSE(window->Find("Default")->ActiveSelf());
    EXPECT_TRUE(window->Find("Ja")->ActiveSelf());
    EXPECT_FALSE(window->Find("Ko")->ActiveSelf());
    auto* text = window->Find("Label")->GetComponent<engine::Text>();
    EXPECT_EQ(text->text, "レベル3!");
    EXPECT_EQ(text->color, (engine::Color{0, 0, 1, 1}));

    auto saved = engine::Prefab::Serialize(*window);
    // The entry was read as the number 14 and is written back by name, so saving a prefab turns
    // numbers into names.
    EXPECT_EQ(saved["components"][0]["fields"]["languageObjects"][1]["language"], "Korean");
    EXPECT_EQ(saved["components"][0]["fields"]["languageObjects"][1]["obeject"], "Ko");

    // The three ways to get a language wrong: an unknown name, a number without a language, and a
    // value that is neither name nor number. The text is pasted into the JSON as it stands, which
    // is why the name carries its own quotes. The message gives the component, the field and the
    // index of the entry.
    struct Case {
        std::string language, error;
    } cases[] = {
        {R"("Klingon")", "Prefab::Instantiate(): Bad LocalizationPart.languageObjects[0].language has no language "
                         "\"Klingon\""},
        {"0", "Prefab::Instantiate(): Bad LocalizationPart.languageObjects[0].language has no language 0"},
        {"true", "Prefab::Instantiate(): Bad LocalizationPart.languageObjects[0].language must be a language name or "
                 "number"},
    };
    for (const auto& c : cases) {
        auto bad = engine::Json::parse(R"({"name": "Bad", "components": [{"type": "LocalizationPart", "fields": {
            "languageObjects": [{"language": )" +
                                       c.language + R"(}]}}]})");
        try {
            engine::Prefab::Instantiate(bad);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << c.language;
        } catch (const engine::PrefabError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

} // namespace
