// The tables the build ships, read the way the game reads them: enough content, a level ramp,
// reward ladders for the whole range, every sound and every text the code uses.
#include "tests/game/ShippedTablesFixture.h"
#include "game/tables/GameData.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/TextKeys.h"
#include "game/tables/TutorialLevel.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The number of different items in a level, over the four sizes. Each kind comes three times, so
// groups of 4, 3, 2 and 1 make 10 kinds and 30 items.
int Kinds(const XlsxInfo::LevelInfo& l) {
    return l.smallItemGroup + l.mediumItemGroup + l.bigItemGroup + l.giantItemGroup;
}

class ShippedTablesTest : public ShippedTablesFixture {};

// Sizes are gathered per category and compared as whole sets, so a category fails for a missing
// size as well as for one outside 1 to 4.
TEST_F(ShippedTablesTest, ItemsComeInThemedCategoriesOfAllFourSizes) {
    const auto& items = GameData::ItemInfoDic();
    EXPECT_GE(items.size(), 60u);
    std::map<std::string, std::set<int>> sizes;
    std::set<std::string> models;
    for (const auto& [id, item] : items) {
        sizes[item.itemCategory].insert(item.itemSize);
        // The escaped text is a single backslash. Category "Fruit" and name "Apple" would need the
        // prefab name "Fruit_Apple".
        EXPECT_EQ(item.pathName, "Items\\") << id;
        EXPECT_EQ(item.prefabName, item.itemCategory + "_" + item.itemName) << id;
        // The insert reports false when another item already uses the same model path.
        EXPECT_TRUE(models.insert(item.pathName + item.prefabName).second) << id;
    }
    EXPECT_GE(sizes.size(), 4u);
    for (const auto& [category, classes] : sizes)
        EXPECT_EQ(classes, (std::set<int>{1, 2, 3, 4})) << category;
    for (int id : DefaultGuideIds)
        EXPECT_TRUE(items.count(id)) << "tutorial id " << id;
}

TEST_F(ShippedTablesTest, LevelsRampUpAndEveryOneComposes) {
    const auto& levels = GameData::LevelInfoDic();
    ASSERT_GE(levels.size(), 100u);
    int withPatterns = 0, fromAll = 0;
    for (const auto& [id, level] : levels) {
        if (!LevelInfoConfig::Patterns(level).empty())
            ++withPatterns;
        if (level.itemCategory == "all")
            ++fromAll;
        // The total alone would accept six items split four and two. Together with the count of
        // three for each id, it proves that the level has exactly Kinds(level) different ids.
        auto ids = LevelInfoConfig::CreateItemIds(id);
        ASSERT_EQ(ids.size(), static_cast<size_t>(3 * Kinds(level))) << "level " << id;
        std::map<int, int> counts;
        for (int item : ids)
            ++counts[item];
        for (auto [item, n] : counts)
            EXPECT_EQ(n, 3) << "level " << id << " id " << item;
    }
    EXPECT_GE(withPatterns, 10);
    EXPECT_GE(fromAll, 5);
    // The ramp: later stretches of ten levels have more kinds, more big items and more time
    // than earlier ones, and less time per item.
    auto stretch = [&](int first) {
        // The sums are doubles so that the time per item is not cut to a whole number: 600 seconds
        // over 240 items give 2.5. A gap in the level ids makes at() throw.
        double kinds = 0, large = 0, seconds = 0, items = 0;
        for (int id = first; id < first + 10; ++id) {
            const auto& l = levels.at(id);
            kinds += Kinds(l);
            large += l.bigItemGroup + l.giantItemGroup;
            seconds += l.levelTime;
            items += 3 * Kinds(l);
        }
        return std::tuple{kinds, large, seconds, seconds / items};
    };
    // The stretches are levels 2 to 11, 50 to 59 and 90 to 99. Kinds must grow at both steps; big
    // items, time and time per item are compared between the first and the last only.
    auto [k1, b1, t1, p1] = stretch(2);
    auto [k2, b2, t2, p2] = stretch(50);
    auto [k3, b3, t3, p3] = stretch(90);
    EXPECT_LT(k1, k2);
    EXPECT_LT(k2, k3);
    EXPECT_LT(b1, b3);
    EXPECT_LT(t1, t3);
    EXPECT_GT(p1, p3);
}

TEST_F(ShippedTablesTest, ChestLaddersCoverTheLevelRange) {
    int levels = static_cast<int>(GameData::LevelInfoDic().size());
    const auto& levelBoxes = GameData::LevelBoxInfoDic();
    // The checks below dereference rbegin, which is not allowed on an empty map, so an empty table
    // has to stop the test here.
    ASSERT_FALSE(levelBoxes.empty());
    EXPECT_LE(levelBoxes.rbegin()->second.unlockLevel, levels);
    // The last chest has to open within the last ten levels: with 100 levels, at level 90 or later
    // and not beyond 100.
    EXPECT_GE(levelBoxes.rbegin()->second.unlockLevel, levels - 10);
    EXPECT_GE(GameData::StarBoxInfoDic().size(), 20u);
    EXPECT_GE(GameData::CollectionBoxInfoDic().size(), 20u);
}

TEST_F(ShippedTablesTest, SoundsAndTextsAreComplete) {
    auto sounds = XlsxJsonStructureLoader::Load<XlsxInfo::SoundInfo>();
    std::set<int> ids;
    for (const auto& s : sounds)
        ids.insert(s.id);
    // An extra id fails just like a missing one, but a repeated id goes unnoticed in a set.
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // Rows are keyed by name, so a later row with the same key replaces the earlier one.
    std::map<std::string, XlsxInfo::LanguageInfo> texts;
    for (auto& row : XlsxJsonStructureLoader::Load<XlsxInfo::LanguageInfo>())
        texts[row.Key] = row;
    for (const auto& use : TextKeys::All) {
        auto it = texts.find(std::string(use.key));
        // The iterator is dereferenced below, so a missing key ends the test, while an empty
        // translation is reported and the loop goes on.
        ASSERT_NE(it, texts.end()) << use.key;
        for (const std::string* text :
             {&it->second.English, &it->second.Japanese, &it->second.Korean, &it->second.SimplifiedChinese,
              &it->second.TraditionalChinese, &it->second.Russian})
            EXPECT_FALSE(text->empty()) << use.key;
    }
}

} // namespace
