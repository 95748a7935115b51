/*
 * Checks the player's saved values as the game reaches them through PlayerData: their defaults,
 * stored forms, replacement, the install version and the list offered to the debug console. The
 * fixture opens an in-memory PlayerPrefs store for each test, so what a wrapper writes can be read
 * back raw from PlayerPrefs under the wrapper's key. The wrappers themselves are static and
 * outlive a test, so a test that swaps one has to put it back. One table of key, wrapper, fresh
 * text and type drives the check of the defaults; a second one fixes the names and the order of
 * the console's properties.
 */
#include "game/persistence/PlayerData.h"
#include "engine/io/Prefs.h"
#include "game/persistence/CheatableAttribute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

using engine::PlayerPrefs;

namespace {

class PlayerDataTest : public ::testing::Test {
protected:
    void SetUp() override { PlayerPrefs::UseInMemory(); }
    void TearDown() override { PlayerPrefs::Close(); }
};

struct Member {
    const char* key;
    // A reference to the live wrapper, so that typeid(m.data) sees its dynamic type; a PrefsData
    // held by value would be sliced to the base.
    PrefsData& data;
    const char* freshText; // ToString on a fresh install
    const std::type_info& type;
};

// The catalogue in its order, as reached through PlayerData.
std::vector<Member> Catalogue() {
    return {
        {"WatchPotVideoCount", PlayerData::WatchPotVideoCount, "0", typeid(IntData)},
        {"InstallVersion", PlayerData::InstallVersion, "0", typeid(IntData)},
        {"ClickVibrator", PlayerData::ClickVibrator(), "25", typeid(LongData)},
        {"BagVibrator", PlayerData::BagVibrator(), "100", typeid(LongData)},
        {"ClickItemVibrator", PlayerData::ClickItemVibrator(), "25", typeid(LongData)},
        {"RemovoGroupVibrator", PlayerData::RemovoGroupVibrator(), "100", typeid(LongData)},
        {"CurLevel", PlayerData::CurLevel(), "1", typeid(IntData)},
        {"CurStarCount", PlayerData::CurStarCount(), "0", typeid(IntData)},
        {"RemindCount", PlayerData::RemindCount(), "5", typeid(IntData)},
        {"IsGuidedRemind", PlayerData::IsGuidedRemind(), "False", typeid(BoolData)},
        {"FreezeCount", PlayerData::FreezeCount(), "5", typeid(IntData)},
        {"IsGuidedFreeze", PlayerData::IsGuidedFreeze(), "False", typeid(BoolData)},
        {"CoinCount", PlayerData::CoinCount(), "100", typeid(IntData)},
        {"IsUnlockRemind", PlayerData::IsUnlockRemind(), "False", typeid(BoolData)},
        {"IsUnlockFreeze", PlayerData::IsUnlockFreeze(), "False", typeid(BoolData)},
        {"CurLevelChestLevel", PlayerData::CurLevelChestLevel(), "1", typeid(IntData)},
        {"CurStarChestLevel", PlayerData::CurStarChestLevel(), "1", typeid(IntData)},
        {"CollectionCount", PlayerData::CollectionCount(), "0", typeid(IntData)},
        {"CurCollectionChestLevel", PlayerData::CurCollectionChestLevel(), "1", typeid(IntData)},
        {"PotCoinCount", PlayerData::PotCoinCount, "0", typeid(IntData)},
        {"IsGuidedTask", PlayerData::IsGuidedTask, "False", typeid(BoolData)},
        {"IsGuidedCash", PlayerData::IsGuidedCash, "False", typeid(BoolData)},
        {"IsGuidingCash", PlayerData::IsGuidingCash, "False", typeid(BoolData)},
        {"FailedCountDic", PlayerData::FailedCountDic, R"({"keys":[],"values":[]})", typeid(DictionaryData<int, int>)},
    };
}

} // namespace

TEST_F(PlayerDataTest, AFreshInstallReadsEveryDefaultUnderItsOwnKey) {
    std::vector<Member> members = Catalogue();
    // The count is pinned apart from the loop, which would pass just as well over a shortened
    // table.
    ASSERT_EQ(members.size(), 24u);
    for (const Member& m : members) {
        EXPECT_EQ(m.data.Key(), m.key);
        EXPECT_TRUE(typeid(m.data) == m.type) << m.key;
        EXPECT_EQ(m.data.ToString(), m.freshText) << m.key;
    }
    // Only the dictionary's first read writes (its empty record); every other key stays absent.
    std::vector<engine::PrefsEntry> entries = PlayerPrefs::Store().Entries();
    // ASSERT stops the test here if the store is empty; entries[0] would then be out of bounds.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, "FailedCountDic");

    // In the words of the game: level 1, 5 Remind, 5 Freeze, 100 coins, an empty pot, chests 1.
    EXPECT_EQ(PlayerData::CurLevel().Value(), 1);
    EXPECT_EQ(PlayerData::RemindCount().Value(), 5);
    EXPECT_EQ(PlayerData::FreezeCount().Value(), 5);
    EXPECT_EQ(PlayerData::CoinCount().Value(), 100);
    EXPECT_EQ(PlayerData::PotCoinCount.Value(), 0);
    EXPECT_EQ(PlayerData::ClickVibrator().Value(), 25);
    EXPECT_FALSE(PlayerData::IsGuidedTask.Value());
}

TEST_F(PlayerDataTest, ValuesAreReadAndWrittenThroughTheStore) {
    // CoinCount is absent at this point, so Value() gives its default 100 and 100 + 50 = 150 is
    // what gets stored.
    PlayerData::CoinCount().SetValue(PlayerData::CoinCount().Value() + 50);
    PlayerData::IsUnlockRemind().SetValue(true);
    PlayerData::BagVibrator().SetValue(120);
    PlayerData::FailedCountDic.Add(4, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("CoinCount"), 150);
    EXPECT_EQ(PlayerPrefs::GetInt("IsUnlockRemind"), 1);
    // A LongData value lies in the store as decimal text, so it is read with GetString; GetInt is
    // for the int and bool keys above.
    EXPECT_EQ(PlayerPrefs::GetString("BagVibrator"), "120");
    EXPECT_EQ(PlayerPrefs::GetString("FailedCountDic"), R"({"keys":[4],"values":[1]})");
}

TEST_F(PlayerDataTest, APropertySetterReplacesTheWrapper) {
    // A copy taken by value, because SetCurLevel overwrites the shared wrapper and TearDown closes
    // only the store. Without the restore below, later tests in this process would read
    // "OtherLevel".
    IntData original = PlayerData::CurLevel();
    PlayerData::SetCurLevel(IntData("OtherLevel", 9));
    EXPECT_EQ(PlayerData::CurLevel().Key(), "OtherLevel");
    // Nothing is stored under "OtherLevel", so 9 is the default that the new wrapper brought
    // along.
    EXPECT_EQ(PlayerData::CurLevel().Value(), 9);
    PlayerData::SetCurLevel(original);
    EXPECT_EQ(PlayerData::CurLevel().Key(), "CurLevel");
}

TEST_F(PlayerDataTest, InstallVersionKeepsTheFirstBuildNumber) {
    PlayerData::RecordInstallVersion(17);
    EXPECT_EQ(PlayerData::InstallVersion.Value(), 17);
    // The first call found the default 0 and stored 17; this one finds 17 and leaves it.
    PlayerData::RecordInstallVersion(23); // an update
    EXPECT_EQ(PlayerPrefs::GetInt("InstallVersion"), 17);
}

TEST_F(PlayerDataTest, TheDebugConsoleFindsExactlyTheMarkedProperties) {
    const std::vector<CheatableClass>& classes = Cheatable::Classes();
    auto it =
        std::find_if(classes.begin(), classes.end(), [](const CheatableClass& c) { return c.name == "PlayerData"; });
    // Must be fatal, since the lines below dereference it.
    ASSERT_NE(it, classes.end());
    EXPECT_EQ(it->attribute.displayName, "玩家数据");
    const std::pair<const char*, const char*> marked[] = {
        {"点击震动间隔", "ClickVibrator"},
        {"书包震动间隔", "BagVibrator"},
        {"收集物品震动间隔", "ClickItemVibrator"},
        {"消除震动间隔", "RemovoGroupVibrator"},
        {"当前地图等级", "CurLevel"},
        {"目标等级", "CurStarCount"},
        {"提示次数", "RemindCount"},
        {"冻结时间次数", "FreezeCount"},
        {"金币数量", "CoinCount"},
        {"是否解锁提示", "IsUnlockRemind"},
        {"是否解锁冻结时间", "IsUnlockFreeze"},
        {"当前等级宝箱等级", "CurLevelChestLevel"},
        {"当前星星宝箱等级", "CurStarChestLevel"},
    };
    // Sizes are compared first, and fatally, so that the loop can index both sequences with the
    // same i. The order counts as well as the names.
    ASSERT_EQ(it->properties.size(), std::size(marked));
    for (size_t i = 0; i < std::size(marked); ++i) {
        EXPECT_EQ(it->properties[i].attribute.displayName, marked[i].first);
        EXPECT_EQ(it->properties[i].name, marked[i].second);
        EXPECT_EQ(it->properties[i].data().Key(), marked[i].second);
    }

    // The console edits through the same wrapper: changing the level to 5 from text.
    const CheatableProperty& level = it->properties[4];
    level.data().ResetValue("5");
    EXPECT_EQ(PlayerData::CurLevel().Value(), 5);
    EXPECT_EQ(level.data().ToString(), "5");
    // The text is parsed before anything is written, so the failed edit leaves the 5 in place.
    EXPECT_THROW(level.data().ResetValue("five"), PrefsFormatError);
    EXPECT_EQ(PlayerData::CurLevel().Value(), 5);
}
