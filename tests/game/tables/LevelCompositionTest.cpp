// Composing a level's item ids: kinds drawn per size class, three copies each, random order or
// a drop-order pattern.
#include "engine/core/Random.h"
#include "game/tables/LevelInfoConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using XlsxInfo::ItemInfo;
using XlsxInfo::LevelInfo;

namespace {

// Two categories: "A" with ids 100 + 10 * size + k, "B" with ids 200 + 10 * size + k, k = 0..count-1.
std::vector<ItemInfo> Items() {
    std::vector<ItemInfo> items;
    // Size class to number of kinds: 14 items in each category and 28 in all. The limits in the
    // tests below come from these counts, such as 5 small kinds in "A" and 10 in "all".
    const std::map<int, int> perSize{{1, 5}, {2, 4}, {3, 3}, {4, 2}};
    for (auto [category, base] : {std::pair{"A", 100}, std::pair{"B", 200}})
        for (auto [size, count] : perSize)
            for (int k = 0; k < count; ++k) {
                ItemInfo info;
                // Category "A", size 2 and k = 1 give 100 + 20 + 1 = 121, so the digits of an id
                // tell its category, size and kind. A count above 10 would carry into the size
                // digit.
                info.id = base + 10 * size + k;
                info.itemCategory = category;
                info.itemSize = size;
                items.push_back(info);
            }
    return items;
}

// Undoes the id scheme of Items(): 223 % 100 is 23, and 23 / 10 is size 2.
int SizeOf(int id) {
    return (id % 100) / 10;
}

LevelInfo Level(std::string category, int small, int medium, int big, int giant,
                std::vector<std::string> patterns = {}) {
    LevelInfo level;
    // The error tests expect this id in their message text, "level 7".
    level.id = 7;
    level.itemCategory = std::move(category);
    level.smallItemGroup = small;
    level.mediumItemGroup = medium;
    level.bigItemGroup = big;
    level.giantItemGroup = giant;
    level.itemSequence = std::move(patterns);
    level.levelTime = 60;
    return level;
}

class LevelCompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes each test draw the same way on every run, which the tests that
        // compare two random results rely on.
        engine::Random::InitState(1234);
        LevelInfoConfig::AddToGroups(groups, Items());
    }
    // `groups.at` throws for a category with no group, so the test of an unknown category calls
    // Check directly. Compose reshuffles the group it is given, so a second call in the same test
    // starts from a different order.
    std::vector<int> Compose(const LevelInfo& level, int* pattern = nullptr) {
        return LevelInfoConfig::Compose(level, groups.at(level.itemCategory), pattern);
    }
    static std::map<int, int> Counts(const std::vector<int>& ids) {
        std::map<int, int> counts;
        for (int id : ids)
            ++counts[id];
        return counts;
    }
    // Counts distinct ids and ignores copies: 110 three times and 120 three times give {1: 1, 2:
    // 1}. A size without kinds has no entry.
    static std::map<int, int> KindsPerSize(const std::vector<int>& ids) {
        std::map<int, int> kinds;
        for (auto [id, n] : Counts(ids))
            ++kinds[SizeOf(id)];
        return kinds;
    }
    LevelInfoConfig::GroupMap groups;
};

TEST_F(LevelCompositionTest, GroupsHoldEachKindInItsCategoryAndInAll) {
    // "A", "B" and "all", which takes in both categories: 5 + 5 small kinds and 3 + 3 big ones.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups.at("A").smallItems.size(), 5u);
    EXPECT_EQ(groups.at("A").giantItems.size(), 2u);
    EXPECT_EQ(groups.at("all").smallItems.size(), 10u);
    EXPECT_EQ(groups.at("all").bigItems.size(), 6u);
    // The two groups share one record, in file order.
    EXPECT_EQ(groups.at("A").mediumItems[0].get(), groups.at("all").mediumItems[0].get());
    EXPECT_EQ(groups.at("B").mediumItems[0]->id, 220);
}

// The counts have to stay in this order, because the test unpacks the struct by position. PrintTo
// makes GoogleTest show the case's name.
struct CountsCase {
    const char* name;
    int small, medium, big, giant;
    friend void PrintTo(const CountsCase& c, std::ostream* os) { *os << c.name; }
};

class LevelCompositionCounts : public LevelCompositionTest, public ::testing::WithParamInterface<CountsCase> {};

TEST_P(LevelCompositionCounts, EveryChosenKindOccursExactlyThreeTimes) {
    auto [name, small, medium, big, giant] = GetParam();
    auto ids = Compose(Level("A", small, medium, big, giant));
    EXPECT_EQ(ids.size(), static_cast<size_t>(3 * (small + medium + big + giant)));
    for (auto [id, n] : Counts(ids))
        EXPECT_EQ(n, 3) << "id " << id;
    auto kinds = KindsPerSize(ids);
    // `operator[]` adds a 0 for a size that is missing from the map, so cases that ask for none of
    // a size compare equal.
    EXPECT_EQ(kinds[1], small);
    EXPECT_EQ(kinds[2], medium);
    EXPECT_EQ(kinds[3], big);
    EXPECT_EQ(kinds[4], giant);
    for (int id : ids)
        EXPECT_EQ(id / 100, 1) << "id " << id << " is not of category A";
}

// "EveryKindOfCategoryA" asks for exactly what the category holds, 5 + 4 + 3 + 2 = 14 kinds and so
// 42 ids; one more of any size would be an error.
INSTANTIATE_TEST_SUITE_P(Mixes, LevelCompositionCounts,
                         ::testing::Values(CountsCase{"TwoSmallOneMedium", 2, 1, 0, 0},
                                           CountsCase{"OneSmall", 1, 0, 0, 0}, CountsCase{"TwoGiant", 0, 0, 0, 2},
                                           CountsCase{"EveryKindOfCategoryA", 5, 4, 3, 2},
                                           CountsCase{"SomeOfEachClass", 3, 2, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCompositionTest, AllDrawsFromEveryCategory) {
    // More small kinds than one category holds: both must give some.
    auto ids = Compose(Level("all", 8, 0, 0, 0));
    ASSERT_EQ(ids.size(), 24u);
    std::set<int> categories;
    for (int id : ids)
        categories.insert(id / 100);
    EXPECT_EQ(categories, (std::set<int>{1, 2}));
    // One single entry: eight small kinds and no id of another size.
    EXPECT_THAT(KindsPerSize(ids), ElementsAre(::testing::Pair(1, 8)));
}

TEST_F(LevelCompositionTest, TwoCompositionsInARowDiffer) {
    auto level = Level("all", 3, 3, 2, 1);
    auto first = Compose(level);
    auto second = Compose(level);
    EXPECT_NE(first, second);
    // Sets drop order and copies, so this fails if the second composition only rearranges the same
    // kinds.
    std::set<int> firstKinds(first.begin(), first.end()), secondKinds(second.begin(), second.end());
    EXPECT_NE(firstKinds, secondKinds) << "the group is reshuffled, so the kinds change too";
}

TEST_F(LevelCompositionTest, SeedingTheSharedGeneratorRepeatsAComposition) {
    auto level = Level("A", 2, 2, 1, 1, {"1_4"});
    engine::Random::InitState(99);
    // Groups are built anew after each seeding, because Compose leaves a group reshuffled; the
    // seed alone would not be enough to repeat the result.
    LevelInfoConfig::GroupMap fresh;
    LevelInfoConfig::AddToGroups(fresh, Items());
    auto first = LevelInfoConfig::Compose(level, fresh.at("A"));
    engine::Random::InitState(99);
    LevelInfoConfig::GroupMap again;
    LevelInfoConfig::AddToGroups(again, Items());
    EXPECT_EQ(LevelInfoConfig::Compose(level, again.at("A")), first);
}

TEST_F(LevelCompositionTest, EmptyPatternsComposeLikeNone) {
    auto plain = Level("A", 2, 1, 1, 0);
    auto blanks = Level("A", 2, 1, 1, 0, {"", ""});
    engine::Random::InitState(5);
    LevelInfoConfig::GroupMap g1;
    LevelInfoConfig::AddToGroups(g1, Items());
    auto without = LevelInfoConfig::Compose(plain, g1.at("A"));
    engine::Random::InitState(5);
    LevelInfoConfig::GroupMap g2;
    LevelInfoConfig::AddToGroups(g2, Items());
    // Starts at a value that isn't the expected -1, so the check below proves that Compose wrote
    // it.
    int pattern = 7;
    auto with = LevelInfoConfig::Compose(blanks, g2.at("A"), &pattern);
    EXPECT_EQ(with, without);
    EXPECT_EQ(pattern, -1);
    EXPECT_TRUE(LevelInfoConfig::Patterns(blanks).empty());
}

// Position p of a token holds one kind at p, p + 1 and p + 2 (1-based), as the later tokens leave it.
struct PatternCase {
    const char* name;
    std::string pattern;
    std::vector<std::vector<int>> triples; // per token: the 1-based positions its kind ends up at
    friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }
};

class LevelCompositionPatterns : public LevelCompositionTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(LevelCompositionPatterns, PlaceTheirKindsAtTheGivenPositions) {
    const auto& c = GetParam();
    auto tokens = LevelInfoConfig::ParsePattern(c.pattern);
    ASSERT_EQ(tokens.size(), c.triples.size());
    // Kinds and the order of the rest are random, so the positions are checked over 20
    // compositions of 8 kinds, 24 ids each.
    for (int run = 0; run < 20; ++run) {
        auto ids = Compose(Level("A", 3, 2, 2, 1, {c.pattern}));
        ASSERT_EQ(ids.size(), 24u);
        for (auto [id, n] : Counts(ids))
            EXPECT_EQ(n, 3) << "id " << id;
        std::set<int> placedKinds;
        for (size_t t = 0; t < tokens.size(); ++t) {
            int id = ids[c.triples[t][0] - 1];
            EXPECT_EQ(SizeOf(id), tokens[t].itemSize) << c.pattern << " token " << t + 1;
            for (int position : c.triples[t])
                EXPECT_EQ(ids[position - 1], id) << c.pattern << " at " << position;
            EXPECT_TRUE(placedKinds.insert(id).second) << "two tokens placed the same kind";
        }
    }
}

// Tokens are placed one after another, and each pushes back what stands at its position or later.
// For "2_2,3_1" the medium kind first takes 2, 3 and 4; the small kind then goes in at 3, 4 and 5,
// so the medium copies end up at 2, 6 and 7. Position 22 is the last one allowed for 24 ids, since
// the 21 others come before that triple.
INSTANTIATE_TEST_SUITE_P(
    Positions, LevelCompositionPatterns,
    ::testing::Values(PatternCase{"AGiantTripleFirst", "1_4", {{1, 2, 3}}},
                      PatternCase{"GiantThenBig", "1_4,4_3", {{1, 2, 3}, {4, 5, 6}}},
                      PatternCase{"InsideTheList", "10_2", {{10, 11, 12}}},
                      PatternCase{"TheLaterOnePushesTheFirstBack", "1_3,1_3", {{4, 5, 6}, {1, 2, 3}}},
                      PatternCase{"TheLaterOneLandsBetweenCopies", "2_2,3_1", {{2, 6, 7}, {3, 4, 5}}},
                      PatternCase{"BlanksAndEmptyTokensSkipped", " 1_1 ,, 4_1,", {{1, 2, 3}, {4, 5, 6}}},
                      PatternCase{"RightAfterTheLastId", "22_1", {{22, 23, 24}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCompositionTest, OnePatternIsDrawnAmongTheLevelsPatterns) {
    auto level = Level("A", 3, 2, 2, 1, {"1_4", "", "1_1,4_1"});
    std::set<int> drawn;
    for (int run = 0; run < 40; ++run) {
        int pattern = -1;
        auto ids = Compose(level, &pattern);
        drawn.insert(pattern);
        // The blank pattern isn't counted: index 0 is "1_4", which begins with a giant kind, and
        // index 1 is "1_1,4_1", which begins with a small one.
        int expectedSize = pattern == 0 ? 4 : 1;
        EXPECT_EQ(SizeOf(ids[0]), expectedSize);
        EXPECT_EQ(ids[0], ids[2]);
    }
    EXPECT_EQ(drawn, (std::set<int>{0, 1})) << "indices among the non-empty patterns";
}

struct BadLevelCase {
    const char* name;
    LevelInfo level;
    std::string message;
    friend void PrintTo(const BadLevelCase& c, std::ostream* os) { *os << c.name; }
};

class LevelCompositionErrors : public LevelCompositionTest, public ::testing::WithParamInterface<BadLevelCase> {};

// FAIL is reached only when no exception comes. Another exception type leaves the test body, and
// GoogleTest reports it as a failure.
TEST_P(LevelCompositionErrors, StopTheCompositionNamingTheLevelAndTheRule) {
    try {
        Compose(GetParam().level);
        FAIL() << "composed";
    } catch (const LevelCompositionError& e) {
        EXPECT_EQ(std::string(e.what()), "LevelInfoConfig::CreateItemIds(): level 7: " + GetParam().message);
    }
}

// Messages number patterns from 1, while the index from Compose starts at 0. The range 1-7 comes
// from 2 + 1 = 3 kinds, so 9 ids: a triple starting at 7 fills 7, 8 and 9.
INSTANTIATE_TEST_SUITE_P(
    Rules, LevelCompositionErrors,
    ::testing::Values(BadLevelCase{"MoreSmallKindsThanTheCategoryHolds", Level("A", 6, 0, 0, 0),
                                   "asks for 6 small kinds; category \"A\" holds 5"},
                      BadLevelCase{"MoreGiantKindsThanTheCategoryHolds", Level("A", 1, 0, 0, 3),
                                   "asks for 3 giant kinds; category \"A\" holds 2"},
                      BadLevelCase{"ATokenWithoutBar", Level("A", 2, 0, 0, 0, {"1_1,x"}),
                                   "pattern 1 \"1_1,x\": token \"x\" is not two decimal integers joined by \"_\""},
                      BadLevelCase{"ATokenWithADash", Level("A", 2, 0, 0, 0, {"1_1", "1-1"}),
                                   "pattern 2 \"1-1\": token \"1-1\" is not two decimal integers joined by \"_\""},
                      BadLevelCase{"ATokenOfThreeNumbers", Level("A", 2, 0, 0, 0, {"1_1_1"}),
                                   "pattern 1 \"1_1_1\": token \"1_1_1\" is not two decimal integers joined by \"_\""},
                      BadLevelCase{"APatternNamingMoreKindsThanTheLevelHas", Level("A", 2, 0, 0, 1, {"1_4,4_4"}),
                                   "pattern 1 \"1_4,4_4\" names 2 giant kinds; the level has 1"},
                      BadLevelCase{"APatternNamingAClassTheLevelLacks", Level("A", 2, 1, 0, 0, {"1_3"}),
                                   "pattern 1 \"1_3\" names 1 big kinds; the level has 0"},
                      BadLevelCase{"APositionPastTheEnd", Level("A", 2, 1, 0, 0, {"8_2"}),
                                   "pattern 1 \"8_2\": token \"8_2\": position 8 lies outside 1-7"},
                      BadLevelCase{"PositionZero", Level("A", 2, 1, 0, 0, {"0_2"}),
                                   "pattern 1 \"0_2\": token \"0_2\": position 0 lies outside 1-7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelCompositionTest, ASizeClassOutsideOneToFourPlacesTheIdZero) {
    // Composes (the content tool refuses such a table), with three zeros at the position.
    auto level = Level("A", 2, 0, 0, 0, {"4_5"});
    // Without the third argument Check lets the size class pass; with true it reports it.
    EXPECT_TRUE(LevelInfoConfig::Check(level, &groups.at("A")).empty());
    EXPECT_THAT(LevelInfoConfig::Check(level, &groups.at("A"), true),
                ElementsAre("pattern 1 \"4_5\": token \"4_5\": size class 5 is not 1-4"));
    auto ids = Compose(level);
    // Two kinds give 6 ids and the zeros add 3; position 4 is index 3, so they fill indices 3 to
    // 5.
    ASSERT_EQ(ids.size(), 9u);
    EXPECT_THAT(std::vector<int>(ids.begin() + 3, ids.begin() + 6), Each(0));
}

TEST_F(LevelCompositionTest, AnUnknownCategoryIsReported) {
    auto level = Level("Z", 1, 0, 0, 0);
    // A null group stands for a category that has none.
    EXPECT_THAT(LevelInfoConfig::Check(level, nullptr), ElementsAre("item category \"Z\" has no items"));
}

} // namespace
