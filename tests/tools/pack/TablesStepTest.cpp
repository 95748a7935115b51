// trayfall-pack tables: the shipped form of the tables and the rules that fail the build.
#include "engine/io/Resources.h"
#include "game/tables/GameData.h"
#include "game/tables/XlsxJsonStructureLoader.h"
#include "tools/pack/PackStep.h"
#include "tools/pack/TablesCheck.h"
#include "trayfall/BuildSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Runs the "tables" pack step on a temporary copy of the shipped tables, first unchanged and then
// with one deliberate fault at a time. Good output is read back through GameData and
// XlsxJsonStructureLoader, the same way the game reads it; for bad content the tests look for the
// exact problem line in err. Edit() is the usual way to plant a fault: it reads a table, changes
// its rows and writes it back before Run(). Later fixtures derive from this one to add parameters
// and window files. The Resources root and the loaded GameData outlive a test, so TearDown resets
// both.
class TablesStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("trayfall-tablesstep-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "content");
        // Only the tables are copied, so a plain run has no window or scene files; tests that need
        // them add their own.
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "tables", root / "content" / "tables");
        savedRoot = engine::Resources::Root();
    }
    void TearDown() override {
        GameData::Unload();
        engine::Resources::SetRoot(savedRoot);
        fs::remove_all(root);
    }

    int Run() {
        out.str("");
        err.str("");
        pack::PackContext ctx{root / "content", root / "assets", buildsettings::TableKey, {}, out, err};
        return pack::PackSteps().at("tables").run(ctx);
    }
    fs::path Table(const std::string& type) { return root / "content" / "tables" / (type + ".json"); }
    // Parses the source table, not the packed one. Malformed JSON throws here, which fails the
    // test at once.
    ordered_json Read(const std::string& type) {
        std::ifstream in(Table(type));
        return ordered_json::parse(in);
    }
    // ordered_json keeps the fields in the order they were read, so a rewritten table differs from
    // the shipped one only in the edit and the spacing.
    void Write(const std::string& type, const ordered_json& doc) { std::ofstream(Table(type)) << doc.dump(1); }
    // The callback gets a reference to the "data" array inside doc, so its changes, including
    // erased rows, are in the document when Write() saves it.
    void Edit(const std::string& type, const std::function<void(ordered_json& rows)>& edit) {
        auto doc = Read(type);
        edit(doc["data"]);
        Write(type, doc);
    }

    fs::path root, savedRoot;
    std::ostringstream out, err;
};

TEST_F(TablesStepTest, WritesEveryTableAsTheGameReadsIt) {
    ASSERT_EQ(Run(), 0) << err.str();
    for (const char* type :
         {"ItemInfo", "LevelInfo", "LevelBoxInfo", "StarBoxInfo", "CollectionBoxInfo", "SoundInfo", "LanguageInfo"}) {
        // The first six characters are cut off, the length of "Jsons" and a separator, because the
        // path below names that folder itself.
        std::string name = XlsxJsonStructureLoader::ResourceName(type);
        std::string file = name.substr(6) + ".txt";
        EXPECT_TRUE(fs::exists(root / "assets" / "Resources" / "Jsons" / file)) << type;
        EXPECT_THAT(out.str(), HasSubstr(std::string(type) + ": "));
    }
    engine::Resources::SetRoot(root / "assets" / "Resources");
    // Unloaded after the root has changed, so the lookups below read the tables just packed and
    // not ones an earlier test may have loaded.
    GameData::Unload();
    // The expected sizes come from the source tables and not from fixed numbers, so adding items
    // or levels needs no change here.
    EXPECT_EQ(GameData::ItemInfoDic().size(), Read("ItemInfo")["data"].size());
    EXPECT_EQ(GameData::LevelInfoDic().size(), Read("LevelInfo")["data"].size());
    auto texts = XlsxJsonStructureLoader::Load<XlsxInfo::LanguageInfo>();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].Key, Read("LanguageInfo")["data"][0]["Key"].get<std::string>());
    EXPECT_TRUE(texts[0].Portugal.empty()) << "a column left out reads as empty";

    // A second run with nothing changed rewrites nothing.
    auto file = root / "assets" / "Resources" / "Jsons" /
                (XlsxJsonStructureLoader::ResourceName("ItemInfo").substr(6) + ".txt");
    auto stamp = fs::last_write_time(file);
    // The stamp is set back an hour, so a rewrite is noticed even when both runs fall within one
    // tick of the file clock. The second run must leave the older time as it is.
    fs::last_write_time(file, stamp - std::chrono::hours(1));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(fs::last_write_time(file), stamp - std::chrono::hours(1));
}

struct BadContentCase {
    // Also the last part of the generated test name, so it must be unique in the list and hold
    // only letters, digits and underscores.
    const char* name;
    const char* table;
    // Receives the rows of the named table and plants the fault. It counts from 0, while the
    // messages count rows from 1.
    std::function<void(ordered_json& rows)> edit;
    const char* message; // the whole problem line after the file name
    // googletest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const BadContentCase& c, std::ostream* os) { *os << c.name; }
};

// A case is a test of its own with a fresh SetUp, so faults do not add up from one case to the
// next.
class TablesStepRules : public TablesStepTest, public ::testing::WithParamInterface<BadContentCase> {};

TEST_P(TablesStepRules, FailTheBuildNamingTheFileTheRowAndTheRule) {
    const auto& c = GetParam();
    Edit(c.table, c.edit);
    EXPECT_EQ(Run(), 1);
    // The path in front and the line break behind pin the problem line to its end, so extra words
    // after the message would fail the test.
    EXPECT_THAT(err.str(), HasSubstr(Table(c.table).string() + c.message + "\n"));
    EXPECT_THAT(err.str(), HasSubstr("problem(s) in the tables"));
    EXPECT_FALSE(fs::exists(root / "assets" / "Resources" / "Jsons")) << "nothing is written";
}

// Relies on the shipped level table being sorted by id from 1 without gaps: level 7 is rows[6].
// Use it before an edit erases or renumbers rows.
ordered_json& LevelRow(ordered_json& rows, int id) {
    return rows[id - 1];
}

// rows[5] is reported as row 6. A pattern token reads position_size, so "1_2,4_2" asks for size
// class 2, medium, at positions 1 and 4, one kind more than level 2 has. LevelGap expects the
// range 1 to 299 because one of 300 rows is gone. DuplicateKey changes row 5, yet row 10 is
// blamed: the shipped key stands there and the later of two equal rows is reported. Places in a
// text count from 1, so the brace in "Bravo {" is at 7.
INSTANTIATE_TEST_SUITE_P(
    Content, TablesStepRules,
    ::testing::Values(
        BadContentCase{"DuplicateItemId", "ItemInfo", [](auto& rows) { rows[5]["id"] = 3; },
                       " row 6: duplicate id 3 (first in row 3)"},
        BadContentCase{"DuplicateLevelId", "LevelInfo", [](auto& rows) { rows[9]["id"] = 9; },
                       " row 10: duplicate id 9 (first in row 9)"},
        BadContentCase{"TooManyKinds", "LevelInfo", [](auto& rows) { LevelRow(rows, 7)["smallItemGroup"] = 5; },
                       " row 7: level 7: asks for 5 small kinds; category \"Kitchen\" holds 4"},
        BadContentCase{"UnknownCategory", "LevelInfo", [](auto& rows) { LevelRow(rows, 4)["itemCategory"] = "Tools"; },
                       " row 4: level 4: itemCategory \"Tools\" is no category of the item table"},
        BadContentCase{"MalformedToken", "LevelInfo",
                       [](auto& rows) { LevelRow(rows, 9)["itemSequence"] = {"1_4,four_3"}; },
                       " row 9: level 9: pattern 1 \"1_4,four_3\": token \"four_3\" is not two decimal integers "
                       "joined by \"_\""},
        BadContentCase{"SizeClassOutOfRange", "LevelInfo",
                       [](auto& rows) { LevelRow(rows, 9)["itemSequence"] = {"1_5"}; },
                       " row 9: level 9: pattern 1 \"1_5\": token \"1_5\": size class 5 is not 1-4"},
        BadContentCase{"PositionOutOfRange", "LevelInfo",
                       [](auto& rows) { LevelRow(rows, 2)["itemSequence"] = {"9_1"}; },
                       " row 2: level 2: pattern 1 \"9_1\": token \"9_1\": position 9 lies outside 1-7"},
        BadContentCase{"PatternNamesMoreKinds", "LevelInfo",
                       [](auto& rows) { LevelRow(rows, 2)["itemSequence"] = {"1_2,4_2"}; },
                       " row 2: level 2: pattern 1 \"1_2,4_2\" names 2 medium kinds; the level has 1"},
        BadContentCase{"LevelGap", "LevelInfo", [](auto& rows) { rows.erase(rows.begin() + 49); },
                       ": ids must run from 1 to 299 without gaps: id 50 is missing"},
        BadContentCase{"GuideIdMissing", "ItemInfo", [](auto& rows) { rows.erase(rows.begin() + 28); },
                       ": id 29 of the tutorial level is missing"},
        BadContentCase{"TextKeyMissing", "LanguageInfo", [](auto& rows) { rows.erase(rows.begin() + 1); },
                       ": Key \"没有视频广告的提示\" (tip: no rewarded video ready) is used by the game but missing"},
        BadContentCase{"TextWithoutRussian", "LanguageInfo", [](auto& rows) { rows[2].erase("Russian"); },
                       " row 3: Key \"金钱不够的提示\" (tip: too few coins) has no Russian text"},
        BadContentCase{"TextWithoutValue", "LanguageInfo", [](auto& rows) { rows[12]["Korean"] = "레벨 통과"; },
                       " row 13: Key \"通过关卡宝箱标题\", Korean: the inserted value {0} is missing"},
        BadContentCase{"TextWithSingleBrace", "LanguageInfo", [](auto& rows) { rows[0]["French"] = "Bravo {"; },
                       " row 1: Key \"已经到达最大关\", French: a single \"{\" at 7 (write \"{{\" for a brace)"},
        BadContentCase{"DuplicateKey", "LanguageInfo", [](auto& rows) { rows[4]["Key"] = "关卡"; },
                       " row 10: duplicate Key \"关卡\" (first in row 5)"},
        BadContentCase{"ItemTooLargeForSlot", "ItemInfo", [](auto& rows) { rows[11]["boxScaleRate"] = 1.0; },
                       " row 12: boxScaleRate 1 does not fit a tray slot: a giant item becomes 2.00 units, the slot "
                       "holds 1.24"},
        BadContentCase{"ItemSizeClass", "ItemInfo", [](auto& rows) { rows[0]["itemSize"] = 5; },
                       " row 1: itemSize 5 is not 1-4 (small, medium, big, giant)"},
        BadContentCase{"UnknownField", "StarBoxInfo", [](auto& rows) { rows[3]["coins"] = 5; },
                       " row 4: unknown field \"coins\""},
        BadContentCase{"WrongType", "LevelBoxInfo", [](auto& rows) { rows[0]["unlockLevel"] = "5"; },
                       " row 1: field \"unlockLevel\" must be an integer"},
        BadContentCase{"MissingField", "CollectionBoxInfo", [](auto& rows) { rows[2].erase("coinCount"); },
                       " row 3: field \"coinCount\" is missing"},
        BadContentCase{"ChestBeyondLastLevel", "LevelBoxInfo", [](auto& rows) { rows.back()["unlockLevel"] = 500; },
                       " row 60: unlockLevel 500 lies beyond the last level 300: the chest can never be claimed"},
        BadContentCase{"EmptyChest", "StarBoxInfo",
                       [](auto& rows) {
                           // The three rewards are cleared together, since a single one left above
                           // zero would still make the chest worth opening.
                           rows[0]["remindCount"] = 0;
                           rows[0]["freezeCount"] = 0;
                           rows[0]["coinCount"] = 0;
                       },
                       " row 1: the chest holds no reward"},
        BadContentCase{"SoundMissing", "SoundInfo", [](auto& rows) { rows.erase(rows.begin() + 6); },
                       ": sound 7 is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TablesStepTest, MalformedJsonNamesTheFile) {
    // Written as raw text because Write() can only produce valid JSON; the doubled comma breaks
    // the parse. The expected message stops after the colon, so the wording of the JSON library is
    // not pinned.
    std::ofstream(Table("SoundInfo")) << R"({"data": [ {"id": 1,, ]})";
    EXPECT_EQ(Run(), 1);
    EXPECT_THAT(err.str(), HasSubstr(Table("SoundInfo").string() + ": not valid JSON: "));
}

TEST_F(TablesStepTest, AnotherTableKeyIsRefused) {
    // Built by hand because Run() always passes the key of the build. The tables are good, so the
    // key is the only reason to refuse.
    pack::PackContext ctx{root / "content", root / "assets", "0123456789abcdef", {}, out, err};
    // If the build happens to use this very key, there is no difference to detect and the test is
    // skipped.
    if (std::string(buildsettings::TableKey) == "0123456789abcdef")
        GTEST_SKIP();
    EXPECT_EQ(pack::PackSteps().at("tables").run(ctx), 1);
    EXPECT_THAT(err.str(), HasSubstr("the table key given differs from the key the game is built with"));
}

struct FormatCase {
    // The text as a translator would write it in a language column.
    const char* text;
    // How many values the game inserts: with 1 only {0} is allowed, with 0 no placeholder is.
    int arguments;
    // Makes leaving out the value an error: "Pass level" with one argument is refused only when
    // this is set.
    bool mustUse;
    // The expected complaint, or nullopt when the text is accepted; the whole string must match,
    // not just a part.
    std::optional<std::string> why;
};

// Calls the checker directly, without a fixture or files, so these cases cover the brace rules
// apart from the table step.
TEST(CompositeFormatTest, AcceptsArgumentsAndDoubledBracesOnly) {
    // Doubled braces are literal, so "{{0}} stays" takes no argument, while "{0,5:N0}" is still
    // argument 0 with a width and a number format. Positions count from 1: in "Pass level {1}"
    // eleven characters come before the brace, hence 12.
    for (const auto& c : std::initializer_list<FormatCase>{
             {"Level", 0, false, std::nullopt},
             {"Pass level {0}", 1, true, std::nullopt},
             {"{{0}} stays", 0, false, std::nullopt},
             {"{0,5:N0} coins", 1, true, std::nullopt},
             {"Pass level", 1, true, "the inserted value {0} is missing"},
             {"Pass level {1}", 1, false, "\"{1}\" at 12: only {0} to {0} are inserted"},
             {"Level {0}", 0, false, "\"{0}\" at 7: this text takes no inserted value"},
             {"a } b", 0, false, "a single \"}\" at 3 (write \"}}\" for a brace)"},
             {"a { b", 0, false, "a single \"{\" at 3 (write \"{{\" for a brace)"},
             {"{x}", 1, false, "\"{x}\" at 1 is no argument like {0}"},
         })
        EXPECT_EQ(pack::tables::CheckCompositeFormat(c.text, c.arguments, c.mustUse), c.why) << c.text;
}

} // namespace

// ---- the texts a player sees in the windows ----

struct VisibleTextCase {
    // Becomes part of the test name through the generator at the end of the list, so it is limited
    // to letters, digits and underscores.
    const char* name;
    const char* components; // the components of one text node, as JSON
    const char* message;    // the problem, or "" when the node is fine
    friend void PrintTo(const VisibleTextCase& c, std::ostream* os) { *os << c.name; }
};

// Adds a single window file to the copied tables, so the step has one label to check against the
// text table. The table itself stays valid unless a test edits it, and a failure then comes from
// the label.
class VisibleTexts : public TablesStepTest, public ::testing::WithParamInterface<VisibleTextCase> {
protected:
    // Wraps the components in a fixed tree, which gives the node path TestWindow/Panel/Label seen
    // in the messages. Returns the file's path because the problem line starts with it.
    fs::path WriteWindow(const std::string& components) {
        fs::path file = root / "content" / "scenes" / "windows" / "TestWindow.prefab";
        fs::create_directories(file.parent_path());
        // The components are spliced in unchecked, so they must form a complete JSON array; the
        // closing brackets that follow end the label, the panel and the window.
        std::ofstream(file) << R"({"name": "TestWindow", "children": [{"name": "Panel", "children": [{"name": "Label",
            "components": )" << components
                            << "}]}]}";
        return file;
    }
};

TEST_P(VisibleTexts, EveryShownTextHasAKeyOfTheTextTable) {
    const auto& c = GetParam();
    fs::path file = WriteWindow(c.components);
    int rc = Run();
    // An empty message marks a label that is allowed, so the run has to succeed and the error
    // checks below are left out.
    if (std::string(c.message).empty()) {
        EXPECT_EQ(rc, 0) << err.str();
        return;
    }
    EXPECT_EQ(rc, 1);
    // The message follows the quoted node path directly, which is why the expected texts begin
    // with a space or a colon of their own.
    EXPECT_THAT(err.str(), HasSubstr(file.string() + ": node \"TestWindow/Panel/Label\"" + c.message + "\n"));
}

// Both sides of the rule are covered: words need a key that exists in the table, while digits with
// punctuation, the game's name and an empty label pass without one. A LocalizationText with no key
// field is reported as the key "", not skipped.
INSTANTIATE_TEST_SUITE_P(
    Windows, VisibleTexts,
    ::testing::Values(
        VisibleTextCase{"EnglishWithoutAKey", R"([{"type": "Text", "fields": {"text": "Loading..."}}])",
                        " shows \"Loading...\" without a text key: give it a LocalizationText with a key of the text "
                        "table (numbers and the logo need none)"},
        VisibleTextCase{"ChineseWithoutAKey", R"([{"type": "Text", "fields": {"text": "重试"}}])",
                        " shows \"重试\" without a text key: give it a LocalizationText with a key of the text table "
                        "(numbers and the logo need none)"},
        VisibleTextCase{"KeyMissingFromTheTable",
                        R"([{"type": "Text", "fields": {"text": "Retry"}},
                            {"type": "LocalizationText", "fields": {"key": "没有这个键"}}])",
                        ": the text key \"没有这个键\" is not in the text table"},
        VisibleTextCase{"LocalizedWithoutAKey",
                        R"([{"type": "Text", "fields": {"text": "Retry"}}, {"type": "LocalizationText"}])",
                        ": the text key \"\" is not in the text table"},
        VisibleTextCase{"KeyOfTheTable",
                        R"([{"type": "Text", "fields": {"text": "Retry"}},
                            {"type": "LocalizationText", "fields": {"key": "重试按钮"}}])",
                        ""},
        VisibleTextCase{"NumbersNeedNoKey", R"([{"type": "Text", "fields": {"text": "0% 12/30 …"}}])", ""},
        VisibleTextCase{"TheLogoNeedsNoKey", R"([{"type": "Text", "fields": {"text": "Trayfall"}}])", ""},
        VisibleTextCase{"AnEmptyLabelNeedsNoKey", R"([{"type": "Text", "fields": {"text": ""}}])", ""}),
    [](const ::testing::TestParamInfo<VisibleTextCase>& info) { return info.param.name; });

// A plain TEST_F on the parameterised fixture, used for WriteWindow(). There is no parameter here,
// so GetParam() must not be called.
TEST_F(VisibleTexts, AKeyNeedsATextInEveryLanguageTheGameSelects) {
    // Takes out one language and keeps the row, so the key is still found and the complaint must
    // be about the missing Korean text. The row is looked up by key, so its place in the table
    // does not matter.
    Edit("LanguageInfo", [](auto& rows) {
        for (auto& r : rows)
            if (r["Key"] == "重试按钮")
                r.erase("Korean");
    });
    fs::path file = WriteWindow(R"([{"type": "Text", "fields": {"text": "Retry"}},
                                   {"type": "LocalizationText", "fields": {"key": "重试按钮"}}])");
    EXPECT_EQ(Run(), 1);
    // No line break is expected at the end, and other problem lines may stand beside this one,
    // such as one for the edited table row.
    EXPECT_THAT(err.str(),
                HasSubstr(file.string() + ": node \"TestWindow/Panel/Label\": the text key \"重试按钮\" has no Korean text"));
}

// Checks the real content and not a made-up window: a label with words but no key, added to a
// shipped scene or window, makes this test fail, and err names the node. The fixture has created
// neither folder, so the copies meet no existing files.
TEST_F(VisibleTexts, TheShippedWindowsAndSceneShowOnlyKeyedTexts) {
    for (const char* folder : {"scenes", "windows"})
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / folder, root / "content" / folder,
                 fs::copy_options::recursive);
    EXPECT_EQ(Run(), 0) << err.str();
}
