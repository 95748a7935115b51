// Loading the enciphered table resources: names, rows, GameData's maps and the errors of a broken
// install.
#include "engine/core/Log.h"
#include "engine/io/Resources.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/Utils.h"
#include "game/tables/GameData.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// A record type without the serializable mark.
struct PlainRow {
    // The loader finds a table by this text when no name is passed, so the test's "PlainRow" table
    // and this constant have to agree.
    static constexpr const char* TypeName = "PlainRow";
    int id = 0;
    template <class Self, class V> static void Visit(Self& r, V&& v) { v("id", r.id, XlsxInfo::Presence::Required); }
};
// nlohmann::json finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as PlainRow. A row without "id" makes at() throw.
void from_json(const nlohmann::json& j, PlainRow& r) {
    r.id = j.at("id").get<int>();
}

// Gives each test a resource root of its own in the temporary directory, filled with five small
// enciphered tables that a test may then overwrite or delete. The root, the log listener and
// GameData are process-wide state, so SetUp replaces them and TearDown puts them back.
class TableLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        // The tests provoke errors on purpose. With the console off they do not clutter the
        // output, while the listener below still receives them.
        engine::Log::SetConsoleEnabled(false);
        // The callback holds a pointer to this fixture, so it has to be removed before the fixture
        // is destroyed; TearDown does that. Lines of other channels are dropped, which lets a test
        // read an empty list as "no error was logged".
        listener = engine::Log::AddListener([this](engine::LogChannel channel, const std::string& line) {
            if (channel == engine::LogChannel::Error)
                errors.push_back(line);
        });
        // The process id keeps test programs that run at the same time apart. Tests within one
        // process share the path, so whatever an earlier run left there is removed first.
        root = fs::temp_directory_path() / ("trayfall-tables-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Jsons");
        // Read before SetRoot, or TearDown would restore the temporary directory that it is about
        // to delete.
        savedRoot = engine::Resources::Root();
        engine::Resources::SetRoot(root);
        // GameData outlives a test. Without this, tables loaded earlier in the process would
        // answer in place of the ones written below.
        GameData::Unload();
        // A small consistent set of tables.
        WriteTable("ItemInfo", R"([
            {"id": 2, "itemCategory": "Fruit", "itemSize": 1, "itemName": "Strawberry", "pathName": "Items\\",
             "prefabName": "Fruit_Strawberry", "boxScaleRate": 1.2, "boxPositionX": 0, "boxPositionY": 0.4,
             "boxPositionZ": 0, "boxAngleX": 0, "boxAngleY": 45, "boxAngleZ": 0},
            {"id": 11, "itemCategory": "Fruit", "itemSize": 3, "itemName": "Pineapple", "pathName": "Items\\",
             "prefabName": "Fruit_Pineapple", "boxScaleRate": 0.6, "boxPositionX": 0, "boxPositionY": 0.4,
             "boxPositionZ": 0, "boxAngleX": 0, "boxAngleY": 0, "boxAngleZ": 0},
            {"id": 29, "itemCategory": "Toy", "itemSize": 1, "itemName": "RubberDuck", "pathName": "Items\\",
             "prefabName": "Toy_RubberDuck", "boxScaleRate": 1.2, "boxPositionX": 0, "boxPositionY": 0.4,
             "boxPositionZ": 0, "boxAngleX": 0, "boxAngleY": 0, "boxAngleZ": 0}])");
        // The ids 1, 2 and 5 leave a gap on purpose: three records but a highest id of 5 tells a
        // count from a maximum, and level 3 serves as the missing one. Level 5 has no
        // "itemSequence" at all, unlike level 1, whose list is empty.
        WriteTable("LevelInfo", R"([
            {"id": 1, "itemCategory": "all", "smallItemGroup": 2, "mediumItemGroup": 0, "bigItemGroup": 1,
             "giantItemGroup": 0, "itemSequence": [], "levelTime": 120},
            {"id": 2, "itemCategory": "Fruit", "smallItemGroup": 1, "mediumItemGroup": 0, "bigItemGroup": 1,
             "giantItemGroup": 0, "itemSequence": ["", null, "1_3"], "levelTime": 55.5},
            {"id": 5, "itemCategory": "all", "smallItemGroup": 2, "mediumItemGroup": 0, "bigItemGroup": 0,
             "giantItemGroup": 0, "levelTime": 60}])");
        WriteTable("LevelBoxInfo",
                   R"([{"id": 1, "unlockLevel": 5, "remindCount": 1, "freezeCount": 0, "coinCount": 60}])");
        WriteTable("StarBoxInfo",
                   R"([{"id": 1, "unlockStar": 15, "remindCount": 1, "freezeCount": 0, "coinCount": 22}])");
        WriteTable("CollectionBoxInfo",
                   R"([{"id": 1, "collectionCount": 30, "remindCount": 1, "freezeCount": 0, "coinCount": 90}])");
    }
    void TearDown() override {
        GameData::Unload();
        engine::Resources::SetRoot(savedRoot);
        engine::Log::RemoveListener(listener);
        engine::Log::SetConsoleEnabled(true);
        fs::remove_all(root);
    }

    // Resource names use a backslash after "Jsons", which is an ordinary file name character on
    // POSIX systems. Turned into "/", it leads into the Jsons directory that SetUp made.
    fs::path FileOf(const std::string& nameBase) {
        std::string name = XlsxJsonStructureLoader::ResourceName(nameBase);
        std::replace(name.begin(), name.end(), '\\', '/');
        return root / (name + ".txt");
    }
    // Stores the text byte for byte, so a test can also plant text that was never enciphered. The
    // temporary stream closes at the end of its statement, so the file is complete before Refresh
    // runs.
    void WriteRaw(const std::string& nameBase, const std::string& text) {
        std::ofstream(FileOf(nameBase), std::ios::binary | std::ios::trunc) << text;
        engine::Resources::Refresh();
    }
    // Takes only the JSON list of rows and adds the wrapper the loader looks for: "[]" is stored
    // as the enciphered form of {"data":[]}.
    void WriteTable(const std::string& nameBase, const std::string& rows) {
        WriteRaw(nameBase, XlsxJsonStructureLoader::Encipher(R"({"data":)" + rows + "}"));
    }
    // Returns the message of the TableLoadError that loading T must raise, after checking the
    // record type and resource name it carries. An exception of another type passes through and
    // fails the test.
    template <class T> std::string LoadError() {
        try {
            XlsxJsonStructureLoader::Load<T>();
        } catch (const TableLoadError& e) {
            EXPECT_EQ(e.RecordType(), T::TypeName);
            EXPECT_EQ(e.ResourceName(), XlsxJsonStructureLoader::ResourceName(T::TypeName));
            return e.what();
        }
        // FAIL() returns without a value and would not compile in a function that returns a
        // string, so the failure is added and an empty text goes back to the caller.
        ADD_FAILURE() << "loaded";
        return {};
    }

    fs::path root, savedRoot;
    int listener = 0;
    std::vector<std::string> errors;
};

TEST_F(TableLoaderTest, ResourceNamesAreTheEncipheredNameTwiceWithoutSlashes) {
    std::vector<std::string> bases{"ItemInfo",          "LevelInfo", "LevelBoxInfo", "StarBoxInfo",
                                   "CollectionBoxInfo", "SoundInfo", "LanguageInfo"};
    // The seven real names are too few to rely on for a "/" in the cipher text. The made-up ones
    // vary in text and length: i = 20 gives "Table20" plus three x, as 20 % 17 is 3.
    for (int i = 0; i < 300; ++i)
        bases.push_back("Table" + std::to_string(i) + std::string(i % 17, 'x'));
    int slashesReplaced = 0;
    for (const auto& base : bases) {
        std::string name = XlsxJsonStructureLoader::ResourceName(base);
        // The expected name is worked out here independently of ResourceName: "ItemInfo" is
        // enciphered as "ItemInfoItemInfo".
        std::string cipher = *CoreUtils::Utils::AESEncrypt(base + base);
        ASSERT_THAT(name, StartsWith("Jsons\\"));
        // Six characters are the length of the "Jsons\" prefix, which the assertion above has made
        // sure of.
        std::string tail = name.substr(6);
        EXPECT_EQ(tail.find('/'), std::string::npos) << base;
        // The loop indexes both texts with one counter, so a difference in length has to end the
        // test here.
        ASSERT_EQ(tail.size(), cipher.size());
        for (size_t k = 0; k < tail.size(); ++k) {
            if (cipher[k] == '/') {
                EXPECT_EQ(tail[k], 'a');
                ++slashesReplaced;
            } else {
                EXPECT_EQ(tail[k], cipher[k]) << "\"+\" and \"=\" stay";
            }
        }
    }
    // Without a single "/" in the sample the replacing branch would never run, and the test would
    // pass without having checked it.
    EXPECT_GT(slashesReplaced, 0) << "the sample should hold Base64 texts with \"/\"";
}

TEST_F(TableLoaderTest, LoadReadsEveryRowInFileOrder) {
    auto items = XlsxJsonStructureLoader::Load<XlsxInfo::ItemInfo>();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, 2);
    EXPECT_EQ(items[0].prefabName, "Fruit_Strawberry");
    EXPECT_EQ(items[0].pathName, "Items\\");
    EXPECT_FLOAT_EQ(items[0].boxScaleRate, 1.2f);
    EXPECT_FLOAT_EQ(items[0].boxAngleY, 45.0f);
    EXPECT_EQ(items[2].itemCategory, "Toy");

    // The name is passed here and left out for the items above, so both ways to call Load are
    // covered.
    auto levels = XlsxJsonStructureLoader::Load<XlsxInfo::LevelInfo>("LevelInfo");
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1].itemSequence, (std::vector<std::string>{"", "", "1_3"})) << "null entries read as empty";
    EXPECT_FLOAT_EQ(levels[1].levelTime, 55.5f);
    EXPECT_TRUE(levels[2].itemSequence.empty()) << "an absent list is no pattern";
    EXPECT_TRUE(errors.empty());
}

// Changes a number and a string in the copy, since a clone that shared its storage would show the
// change in the loaded row too.
TEST_F(TableLoaderTest, CloneIsAnIndependentCopy) {
    auto items = XlsxJsonStructureLoader::Load<XlsxInfo::ItemInfo>();
    XlsxInfo::ItemInfo copy = items[0].Clone();
    copy.boxScaleRate = 3;
    copy.prefabName = "Other";
    EXPECT_FLOAT_EQ(items[0].boxScaleRate, 1.2f);
    EXPECT_EQ(items[0].prefabName, "Fruit_Strawberry");
    // The vector that Load returns lives only to the end of this statement, so the clone has to
    // own its list by then.
    XlsxInfo::LevelInfo level = XlsxJsonStructureLoader::Load<XlsxInfo::LevelInfo>()[1].Clone();
    EXPECT_EQ(level.itemSequence.size(), 3u);
}

TEST_F(TableLoaderTest, GameDataKeepsTheTablesByIdAndGroupsTheItems) {
    EXPECT_FALSE(GameData::IsLoaded());
    // The first access loads the tables without a call to Load(), which the IsLoaded() checks on
    // both sides show.
    const auto& items = GameData::ItemInfoDic();
    EXPECT_TRUE(GameData::IsLoaded());
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(items.at(11).itemName, "Pineapple");
    // The number of levels is the number of records, not the highest id.
    EXPECT_EQ(GameData::LevelInfoDic().size(), 3u);
    EXPECT_FLOAT_EQ(GameData::LevelTime(2), 55.5f);
    EXPECT_EQ(GameData::LevelBoxInfoDic().at(1).unlockLevel, 5);
    EXPECT_EQ(GameData::StarBoxInfoDic().at(1).coinCount, 22);
    EXPECT_EQ(GameData::CollectionBoxInfoDic().at(1).collectionCount, 30);
    // Items 2 and 29 have itemSize 1 and count as small, item 11 has itemSize 3 and counts as big.
    // "all" takes in both categories, while "Fruit" leaves out the duck.
    EXPECT_EQ(LevelInfoConfig::itemInfoGroupDic.at("all").smallItems.size(), 2u);
    EXPECT_EQ(LevelInfoConfig::itemInfoGroupDic.at("Fruit").bigItems.at(0)->id, 11);

    // Level 2 asks for one small and one big kind of Fruit. The table has exactly one of each, 2
    // and 11, so no choice of kinds can change the result. Each kind comes three times, which
    // makes six ids.
    auto ids = LevelInfoConfig::CreateItemIds(2);
    EXPECT_EQ(ids, (std::vector<int>{11, 11, 11, 2, 2, 2})) << "pattern 1_3 puts the big kind first";
    // A level the table lacks is the one error with the one text, whichever lookup meets it.
    for (auto lookup : {+[] { GameData::LevelTime(3); }, +[] { LevelInfoConfig::CreateItemIds(3); },
                        +[] { GameData::LevelInfoOf(3); }}) {
        try {
            // A plain function pointer: the unary plus converts the three lambdas, each of a type
            // of its own, to one type that the list can hold.
            lookup();
            FAIL();
        } catch (const NoSuchLevelError& e) {
            // The range names the lowest and the highest id, so a level in a gap, such as 3, can
            // lie inside it and still be missing.
            EXPECT_STREQ(e.what(), "no level 3 (the table has levels 1-5)");
            EXPECT_EQ(e.Level(), 3);
        }
    }
}

TEST_F(TableLoaderTest, AMissingResourceNamesTheResourceAndTheTable) {
    fs::remove(FileOf("StarBoxInfo"));
    engine::Resources::Refresh();
    std::string name = XlsxJsonStructureLoader::ResourceName("StarBoxInfo");
    EXPECT_EQ(LoadError<XlsxInfo::StarBoxInfo>(), name + ": was not found (table StarBoxInfo)");
    ASSERT_FALSE(errors.empty());
    // The failed lookup logs its own line before the loader's exception reaches the caller, so the
    // bare resource name also appears in the log.
    EXPECT_THAT(errors.front(), HasSubstr("Resource not found " + name));

    // GameData fails as a whole, and tries again on the next use.
    EXPECT_THROW(GameData::ItemInfoDic(), TableLoadError);
    EXPECT_FALSE(GameData::IsLoaded());
    // The item table itself is intact here. Its groups must stay empty all the same, so that
    // nobody reads half of a load.
    EXPECT_TRUE(LevelInfoConfig::itemInfoGroupDic.empty());
    // An empty list is a valid table. It replaces the deleted file, and the next access then
    // succeeds.
    WriteTable("StarBoxInfo", "[]");
    EXPECT_EQ(GameData::ItemInfoDic().size(), 3u);
}

TEST_F(TableLoaderTest, ATamperedResourceNamesTheResourceAndTheTable) {
    std::string name = XlsxJsonStructureLoader::ResourceName("LevelInfo");
    std::string good = XlsxJsonStructureLoader::Encipher(R"({"data":[]})");
    // Holds the stored text and a fragment of the reason expected in the message. The start of the
    // message, with resource and table, is checked in full for every case.
    struct Case {
        std::string text, why;
    };
    std::string flipped = good;
    // Position 5 gets a different Base64 letter whatever it held before, so the text still decodes
    // but to other bytes. The case next to it drops four characters, one whole Base64 group, so
    // the rest is well formed but has lost its last bytes.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    for (const Case& c : {Case{"not base64 at all!", "cannot be deciphered"},
                          Case{good.substr(0, good.size() - 4), "cannot be deciphered"}, Case{flipped, ""},
                          Case{"", "cannot be deciphered: the resource is empty"},
                          Case{XlsxJsonStructureLoader::Encipher("{\"data\": [1, 2"), "not valid JSON"},
                          Case{XlsxJsonStructureLoader::Encipher("{\"rows\": []}"), "no \"data\" list"},
                          Case{XlsxJsonStructureLoader::Encipher(R"({"data":[{"id": "one"}]})"), "row 1: "},
                          Case{XlsxJsonStructureLoader::Encipher(R"({"data":[{"id": 1}, {"id": 2.5}]})"), "row 2: "}}) {
        // Written raw because the cases are complete resource texts; WriteTable would encipher
        // them once more.
        WriteRaw("LevelInfo", c.text);
        std::string what = LoadError<XlsxInfo::LevelInfo>();
        EXPECT_THAT(what, StartsWith("XlsxJsonStructureLoader::Load(): " + name + " (table LevelInfo): ")) << c.text;
        EXPECT_THAT(what, HasSubstr(c.why)) << c.text;
    }
}

TEST_F(TableLoaderTest, WhiteSpaceAroundTheResourceTextIsNoPartOfIt) {
    // Only two fields are given, and the row loads without the others.
    const std::string text = XlsxJsonStructureLoader::Encipher(R"({"data":[{"id": 4, "unlockStar": 9}]})");
    const std::pair<const char*, std::string> cases[] = {
        {"a trailing newline", text + "\n"},
        {"a trailing CRLF", text + "\r\n"},
        {"blanks and tabs around", " \t" + text + " \t\n\n"},
    };
    for (const auto& [name, stored] : cases) {
        WriteRaw("StarBoxInfo", stored);
        auto rows = XlsxJsonStructureLoader::Load<XlsxInfo::StarBoxInfo>();
        ASSERT_EQ(rows.size(), 1u) << name;
        EXPECT_EQ(rows[0].unlockStar, 9) << name;
    }
    // Blanks alone must give the same error as an empty file, so the emptiness check has to look
    // at the trimmed text.
    WriteRaw("StarBoxInfo", " \r\n");
    EXPECT_THAT(LoadError<XlsxInfo::StarBoxInfo>(), HasSubstr("cannot be deciphered: the resource is empty"));
}

// A value of the wrong JSON type or outside its field's range is refused, never cut to a value it
// is not; the message names the resource, the row and the field.
TEST_F(TableLoaderTest, AFieldOfTheWrongTypeOrRangeIsRefusedByName) {
    struct Case {
        const char* name;
        const char* field;
        const char* error;
    };
    // The numbers sit just past the limits, where cutting them to 32 bits would give believable
    // values: 4294967297 would turn into 1, and -2147483649 into 2147483647. 1e39 is above the
    // largest float, about 3.4e38.
    const Case cases[] = {
        {"id beyond 32 bits", R"("id": 4294967297)", "field \"id\": 4294967297 is outside the 32-bit integer range"},
        {"id below 32 bits", R"("id": -2147483649)", "field \"id\": -2147483649 is outside the 32-bit integer range"},
        {"id true", R"("id": true)", "field \"id\": true is not an integer"},
        {"id with a fraction", R"("id": 2.5)", "field \"id\": 2.5 is not an integer"},
        {"time true", R"("levelTime": true)", "field \"levelTime\": true is not a number"},
        {"time beyond floats", R"("levelTime": 1e39)", "field \"levelTime\": 1e+39 is outside the float range"},
        {"category a number", R"("itemCategory": 3)", "field \"itemCategory\": 3 is not a text"},
        {"sequence a text", R"("itemSequence": "1_3")", "field \"itemSequence\": \"1_3\" is not a list"},
        {"sequence of numbers", R"("itemSequence": ["", 1])", "field \"itemSequence\": entry 2: 1 is not a text"},
    };
    std::string name = XlsxJsonStructureLoader::ResourceName("LevelInfo");
    for (const Case& c : cases) {
        // Adds the case's name to failures inside the loop, including those reported from within
        // LoadError.
        SCOPED_TRACE(c.name);
        // Row 1 holds a bare id and is valid, so the "row 2" in the message shows that rows are
        // counted from 1 and that the bad one is named.
        WriteTable("LevelInfo", std::string(R"([{"id": 1}, {"id": 2, )") + c.field + "}]");
        EXPECT_EQ(LoadError<XlsxInfo::LevelInfo>(),
                  "XlsxJsonStructureLoader::Load(): " + name + " (table LevelInfo): row 2: " + c.error);
    }
    // The largest 32-bit id, a whole number for a float field and a null list entry are all
    // accepted.
    WriteTable("LevelInfo", R"([{"id": 2147483647, "levelTime": 3, "itemSequence": [null]}])");
    EXPECT_EQ(XlsxJsonStructureLoader::Load<XlsxInfo::LevelInfo>()[0].id, 2147483647) << "the edges fit";
}

// Each row is valid alone, so the clash only shows when GameData files the rows by id. That is why
// the message starts with GameData::Load() and not with the loader's name.
TEST_F(TableLoaderTest, ARepeatedIdStopsTheLoading) {
    WriteTable("LevelBoxInfo", R"([{"id": 1, "unlockLevel": 5, "remindCount": 1, "freezeCount": 0, "coinCount": 60},
                                   {"id": 1, "unlockLevel": 9, "remindCount": 1, "freezeCount": 0, "coinCount": 60}])");
    try {
        GameData::Load();
        FAIL();
    } catch (const TableLoadError& e) {
        EXPECT_EQ(std::string(e.what()), "GameData::Load(): " + XlsxJsonStructureLoader::ResourceName("LevelBoxInfo") +
                                             " (table LevelBoxInfo): id 1 is repeated");
    }
    EXPECT_FALSE(GameData::IsLoaded());
}

TEST_F(TableLoaderTest, ARecordTypeWithoutTheMarkIsLoggedAndStillRead) {
    WriteTable("PlainRow", R"([{"id": 4}, {"id": 9}])");
    auto rows = XlsxJsonStructureLoader::Load<PlainRow>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, 9);
    // Two rows give one line, so the missing mark is reported per load and not per row.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("PlainRow doesn't has the SerializableAttribute.please add it!"));
}

} // namespace
