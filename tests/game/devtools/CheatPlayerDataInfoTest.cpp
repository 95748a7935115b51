/*
 * Edits saved player values through the cheat console's data model and checks the value, the
 * preferences store and the log after each edit. Registered classes list their properties with a
 * getter for each wrapper, and Build turns them into entries with a text field. A test types into
 * content and calls ResetValue, which passes the text to the wrapper; the wrapper writes it to the
 * store or refuses it with a reason. The store is in memory and must be opened before Build,
 * because the fields are filled from the current values.
 */
#include "game/devtools/CheatPlayerDataInfo.h"
#include "engine/io/Prefs.h"
#include "game/persistence/CheatableAttribute.h"
#include "game/persistence/CollectionData.h"
#include "game/persistence/PlayerData.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using engine::PlayerPrefs;
using engine::PrefsEntry;
using engine::PrefsType;

namespace {

// A marked class of the test's own, with one value of each kind the console must edit.
struct ConsoleTestData {
    // The wrappers are static and outlive each test. What a test changes lies in the store under
    // these keys, and each key falls back to its default, such as 3 for Level, when the store has
    // no entry.
    static inline IntData Level{"ConsoleTestInt", 3};
    static inline FloatData Speed{"ConsoleTestFloat", 0.5f};
    static inline BoolData Guided{"ConsoleTestBool", false};
    static inline DictionaryData<int, int> Failures{"ConsoleTestDic", {}};
    static inline ListData<int> Chests{"ConsoleTestList", {}};
};

// The getter keeps a reference to value, so value must live as long as the registration; the
// static members above do. Returning the base type lets wrappers of different kinds share one
// property list.
template <class T> CheatableProperty Marked(const char* label, const char* name, T& value) {
    return {CheatableAttribute(label), name, [&value]() -> PrefsData& { return value; }};
}

// Initialising this constant performs the registration before any test runs, so Build in SetUp
// already finds the class.
const bool registered = Cheatable::Register({
    CheatableAttribute("测试数据"),
    "ConsoleTestData",
    {
        Marked("测试整数", "Level", ConsoleTestData::Level),
        Marked("测试小数", "Speed", ConsoleTestData::Speed),
        Marked("测试开关", "Guided", ConsoleTestData::Guided),
        Marked("测试字典", "Failures", ConsoleTestData::Failures),
        Marked("测试列表", "Chests", ConsoleTestData::Chests),
    },
});

// Looks in the store itself and not through a wrapper, so a test sees what was really written. A
// key without an entry gives nullopt, which differs from a stored zero or empty text.
std::optional<PrefsEntry> Stored(const std::string& key) {
    for (const PrefsEntry& entry : PlayerPrefs::Store().Entries())
        if (entry.key == key)
            return entry;
    return std::nullopt;
}

// Puts the stored type before the value, so the integer 5 and the text 5 compare as different. A
// float is narrowed before formatting, and 2e-3 reads "float 0.002".
std::string Describe(const std::optional<PrefsEntry>& entry) {
    if (!entry)
        return "absent";
    switch (entry->type) {
    case PrefsType::Int:
        return "int " + std::to_string(entry->intValue);
    case PrefsType::Float:
        return "float " + PrefsText::FormatFloat(static_cast<float>(entry->floatValue));
    case PrefsType::String:
        return "text " + entry->text;
    }
    return "?";
}

class CheatPlayerDataInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test here if registration failed, before Build runs without the test's class.
        ASSERT_TRUE(registered);
        PlayerPrefs::UseInMemory();
        info.Build();
    }
    void TearDown() override { PlayerPrefs::Close(); }

    // Returns the entry inside info, not a copy, so typing into content and calling ResetValue act
    // on what the console holds.
    CheatableData& Entry(const std::string& displayName) {
        CheatableData* entry = info.Find(displayName);
        EXPECT_NE(entry, nullptr) << displayName;
        return *entry;
    }

    CheatPlayerDataInfo info;
    LogCapture log;
};

// One typed edit and its expected outcome. Refused rows leave stored and shownText null, because
// there the outcome is compared with the state before the edit. PrintTo makes the test framework
// print the row's name instead of its raw bytes.
struct Edit {
    const char* name;
    const char* displayName;
    const char* key;
    const char* content;
    const char* stored;    // the store's entry afterwards
    const char* shownText; // the value's text form afterwards, which the field then holds
    friend void PrintTo(const Edit& c, std::ostream* os) { *os << c.name; }
};

// The stored text is rewritten from the parsed value, so blanks, member order and unknown members
// vanish. Keys [3,5,7] with values [1,2] pair up only as far as the shorter list: 3 goes with 1, 5
// with 2, and 7 is dropped. Empty text is valid for a dictionary and empties it.
const Edit accepted[] = {
    {"an int", "测试整数", "ConsoleTestInt", "12", "int 12", "12"},
    {"an int with a sign and blanks", "测试整数", "ConsoleTestInt", " +7 ", "int 7", "7"},
    {"a float", "测试小数", "ConsoleTestFloat", "0.25", "float 0.25", "0.25"},
    {"a float in exponent form", "测试小数", "ConsoleTestFloat", "2e-3", "float 0.002", "0.002"},
    {"a bool set to false by 0", "测试开关", "ConsoleTestBool", "0", "int 0", "False"},
    {"a bool set to true by 1", "测试开关", "ConsoleTestBool", "1", "int 1", "True"},
    // The wrapper's own rule: only "0" stores false, so its text form "False" stores true.
    {"a bool given its text form False", "测试开关", "ConsoleTestBool", "False", "int 1", "True"},
    {"a dictionary", "测试字典", "ConsoleTestDic", R"({"keys":[3,5],"values":[1,2]})",
     R"(text {"keys":[3,5],"values":[1,2]})", R"({"keys":[3,5],"values":[1,2]})"},
    {"a dictionary typed with blanks", "测试字典", "ConsoleTestDic", R"({ "keys": [3, 5], "values": [1, 2] })",
     R"(text {"keys":[3,5],"values":[1,2]})", R"({"keys":[3,5],"values":[1,2]})"},
    {"a dictionary with members in another order and one more key", "测试字典", "ConsoleTestDic",
     R"({"values":[1,2],"keys":[3,5,7],"note":"x"})", R"(text {"keys":[3,5],"values":[1,2]})",
     R"({"keys":[3,5],"values":[1,2]})"},
    {"a dictionary emptied by empty text", "测试字典", "ConsoleTestDic", "", R"(text {"keys":[],"values":[]})",
     R"({"keys":[],"values":[]})"},
    {"a list", "测试列表", "ConsoleTestList", R"({"values":[4, 2]})", R"(text {"values":[4,2]})",
     R"({"values":[4,2]})"},
};

class AcceptedEdit : public CheatPlayerDataInfoTest, public ::testing::WithParamInterface<Edit> {};

// 2147483648 is one more than the largest 32-bit integer. The dictionary rows fail for different
// reasons: broken JSON, a repeated key, and a key of the wrong type.
const Edit refused[] = {
    {"an int that is not a number", "测试整数", "ConsoleTestInt", "abc", nullptr, nullptr},
    {"an int beyond 32 bits", "测试整数", "ConsoleTestInt", "2147483648", nullptr, nullptr},
    {"a float with a comma", "测试小数", "ConsoleTestFloat", "1,5", nullptr, nullptr},
    {"a float that is not finite", "测试小数", "ConsoleTestFloat", "inf", nullptr, nullptr},
    {"a dictionary that is not JSON", "测试字典", "ConsoleTestDic", "{keys:[3]", nullptr, nullptr},
    {"a dictionary that lists a key twice", "测试字典", "ConsoleTestDic", R"({"keys":[3,3],"values":[1,2]})",
     nullptr, nullptr},
    {"a dictionary of texts", "测试字典", "ConsoleTestDic", R"({"keys":["a"],"values":[1]})", nullptr, nullptr},
    {"a list that is a JSON array, not the record", "测试列表", "ConsoleTestList", "[1,2]", nullptr, nullptr},
};

// The flag tells whether a valid value is stored before the refused edit.
class RefusedEdit : public CheatPlayerDataInfoTest,
                    public ::testing::WithParamInterface<std::tuple<Edit, bool>> {};

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "an int" gives "an_int". Row names must still differ after this. The cast is needed
// because isalnum is undefined for negative char values.
std::string EditName(const ::testing::TestParamInfo<Edit>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

} // namespace

TEST_F(CheatPlayerDataInfoTest, ListsEveryMarkedPropertyOfEveryMarkedClassInOrder) {
    std::vector<std::string> names;
    // The registry also holds the test's own class, so the list is narrowed to the player's group
    // before the order is compared.
    for (const CheatableData& entry : info.cheatableDataDic)
        if (entry.group == PlayerData::CheatableName)
            names.push_back(entry.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"点击震动间隔", "书包震动间隔", "收集物品震动间隔", "消除震动间隔",
                                               "当前地图等级", "目标等级", "提示次数", "冻结时间次数", "金币数量",
                                               "是否解锁提示", "是否解锁冻结时间", "当前等级宝箱等级",
                                               "当前星星宝箱等级"}));
    // Find returns null for an unknown name, so this must stop the test before the next line
    // dereferences the result.
    ASSERT_NE(info.Find("测试字典"), nullptr);
    EXPECT_EQ(info.Find("测试字典")->group, "测试数据");
    EXPECT_EQ(info.Find("没有这个值"), nullptr);
    // Each field starts with the value's text form.
    EXPECT_EQ(Entry("金币数量").content, "100");
    EXPECT_EQ(Entry("是否解锁提示").content, "False");
    EXPECT_TRUE(Entry("是否解锁提示").IsBool());
    EXPECT_FALSE(Entry("金币数量").IsBool());
}

TEST_F(CheatPlayerDataInfoTest, ChangingTheCurrentLevelWritesThePlayersValue) {
    CheatableData& level = Entry("当前地图等级");
    level.content = "5";
    // One edit is then seen from three sides: the player's typed value, the raw store entry and
    // the console's text.
    EXPECT_TRUE(level.ResetValue().accepted);
    EXPECT_EQ(PlayerData::CurLevel().Value(), 5);
    EXPECT_EQ(Describe(Stored("CurLevel")), "int 5");
    EXPECT_EQ(level.CurrentText(), "5");
    EXPECT_TRUE(log.HasInfo("CheatableData::ResetValue(): 当前地图等级 (key \"CurLevel\") is now 5"));

    CheatableData& vibration = Entry("点击震动间隔");
    // Nine billion does not fit in 32 bits, and this wrapper stores its number as text.
    vibration.content = "9000000000";
    EXPECT_TRUE(vibration.ResetValue().accepted);
    EXPECT_EQ(Describe(Stored("ClickVibrator")), "text 9000000000");
}

TEST_P(AcceptedEdit, WritesTheStoreInItsStoredForm) {
    const Edit& edit = GetParam();
    CheatableData& entry = Entry(edit.displayName);
    entry.content = edit.content;
    CheatEditResult result = entry.ResetValue();
    EXPECT_TRUE(result.accepted) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(Describe(Stored(edit.key)), edit.stored);
    EXPECT_EQ(entry.CurrentText(), edit.shownText);
    // On success the field is replaced by the value's own text form, so " +7 " becomes "7".
    EXPECT_EQ(entry.content, edit.shownText);
    EXPECT_TRUE(log.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Console, AcceptedEdit, ::testing::ValuesIn(accepted), EditName);

TEST_P(RefusedEdit, ChangesNothingAndSaysWhy) {
    const auto& [edit, present] = GetParam();
    CheatableData& entry = Entry(edit.displayName);
    // The refused rows contain no bool, so "1" serves the int and the float, while the dictionary
    // and the list need their JSON forms.
    if (present) {
        // A value stored before the edit, in each wrapper's own form.
        entry.content = std::string(edit.key) == "ConsoleTestDic"    ? R"({"keys":[8],"values":[9]})"
                        : std::string(edit.key) == "ConsoleTestList" ? R"({"values":[6]})"
                                                                       : "1";
        ASSERT_TRUE(entry.ResetValue().accepted);
    }
    // Taken after the preparation and before the refused edit. On a fresh store it is empty, so
    // the comparison below also proves that a refusal creates no entry.
    std::optional<PrefsEntry> before = Stored(edit.key);
    std::string shownBefore = entry.CurrentText();
    // Drops what the preparing edit logged, so the single error expected below can only come from
    // the refusal.
    log.Clear();

    entry.content = edit.content;
    CheatEditResult result = entry.ResetValue();
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(Describe(Stored(edit.key)), Describe(before));
    EXPECT_EQ(entry.CurrentText(), shownBefore);
    // rfind with position 0 tests for a prefix. The wrapper's reason follows it and differs from
    // row to row.
    EXPECT_EQ(result.message.rfind(std::string("CheatableData::ResetValue(): ") + edit.displayName + " refused \"" +
                                       edit.content + "\": ",
                                   0),
              0u)
        << result.message;
    // This phrase would mean that the old value was not restored after the failed edit.
    EXPECT_EQ(result.message.find("could not be put back"), std::string::npos) << result.message;
    // The field keeps what was typed, so it can be corrected.
    EXPECT_EQ(entry.content, edit.content);
    EXPECT_TRUE(entry.edited);
    EXPECT_FALSE(entry.last.accepted);
    // A refusal is logged exactly once, with the same text that the caller receives.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], result.message);
}

// Eight rows with two flag values give 16 tests. Each row occurs twice, so the suffix is needed to
// keep the names unique.
INSTANTIATE_TEST_SUITE_P(Console, RefusedEdit, ::testing::Combine(::testing::ValuesIn(refused), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Edit, bool>>& info) {
                             return EditName({std::get<0>(info.param), info.index}) +
                                    (std::get<1>(info.param) ? "_overAStoredValue" : "_onAFreshStore");
                         });

// Checks the whole message, which has two layers: the console entry and the typed text first, then
// the wrapper's own reason with the storage key.
TEST_F(CheatPlayerDataInfoTest, ARefusalNamesTheWrappersReason) {
    CheatableData& entry = Entry("测试整数");
    entry.content = "abc";
    EXPECT_EQ(entry.ResetValue().message,
              "CheatableData::ResetValue(): 测试整数 refused \"abc\": IntData::ResetValue(): \"abc\" is not a 32-bit "
              "integer (key \"ConsoleTestInt\")");
}

TEST_F(CheatPlayerDataInfoTest, AStoredTextThatNoLongerReadsShowsWhyAndCanBeReplaced) {
    // Written directly to the store, past the wrapper, which would have refused this text.
    PlayerPrefs::SetString("ConsoleTestDic", "garbage");
    CheatableData& entry = Entry("测试字典");
    // Reading gives an explanation in place of the value. Only its beginning is compared, and the
    // detail after the key is left open.
    EXPECT_EQ(entry.CurrentText().rfind("(unreadable: DictionaryData::ToString(): key \"ConsoleTestDic\"", 0), 0u)
        << entry.CurrentText();
    entry.content = R"({"keys":[1],"values":[2]})";
    // The old text cannot be parsed, yet that must not stop a valid edit from replacing it.
    EXPECT_TRUE(entry.ResetValue().accepted);
    EXPECT_EQ(Describe(Stored("ConsoleTestDic")), R"(text {"keys":[1],"values":[2]})");
}
