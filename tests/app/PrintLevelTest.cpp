// trayfall --print-level: the composed ids of a level, repeatable with a seed.
#include "app/PrintLevel.h"
#include "tests/game/ShippedTablesFixture.h"
#include "game/tables/GameData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class PrintLevelTest : public ShippedTablesFixture {
protected:
    // Runs PrintLevel on two string streams and returns the one that expectedRc selects: standard
    // output for 0, the error text otherwise. A different actual code is reported with the error
    // text but does not stop the caller.
    std::string Print(int level, std::optional<uint32_t> seed, int expectedRc = 0) {
        std::ostringstream out, err;
        EXPECT_EQ(PrintLevel(out, err, level, seed), expectedRc) << err.str();
        return expectedRc == 0 ? out.str() : err.str();
    }
};

TEST_F(PrintLevelTest, TheSameSeedPrintsTheSameIds) {
    std::string first = Print(30, 7u);
    EXPECT_EQ(Print(30, 7u), first);
    EXPECT_NE(Print(30, 8u), first);
    EXPECT_THAT(first, StartsWith("level 30: category all, kinds 6 small 4 medium 1 big 1 giant, 36 ids, 42 s\n"
                                  "pattern 1_1,4_1\n"));
    // One line per id: position, id, model name; the pattern puts a small triple first.
    std::istringstream lines(first);
    std::string line;
    // The header and pattern lines are read and dropped, so that rows holds the id lines alone.
    std::getline(lines, line);
    std::getline(lines, line);
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    // 36 is three times the 12 kinds of the header (6+4+1+1). The assertion ends the test before
    // the indexing below if rows are missing.
    ASSERT_EQ(rows.size(), 36u);
    // Dropping four characters, the three-wide position and its space, leaves id and name, which
    // are equal within a triple.
    EXPECT_EQ(rows[0].substr(4), rows[2].substr(4));
}

TEST_F(PrintLevelTest, TheTutorialListsItsHandPlacedIds) {
    std::string text = Print(1, std::nullopt);
    EXPECT_THAT(text, HasSubstr("tutorial: items placed by hand\n"));
    EXPECT_THAT(text, HasSubstr("  1    2 Fruit_Strawberry\n"));
    EXPECT_THAT(text, HasSubstr("  5   29 Toy_RubberDuck\n"));
    EXPECT_THAT(text, HasSubstr("  9   29 Toy_RubberDuck\n"));
}

TEST_F(PrintLevelTest, AnUnknownLevelIsAnError) {
    EXPECT_EQ(Print(999, std::nullopt, 1), "trayfall --print-level: no level 999 (the table has levels 1-300)\n");
}

} // namespace
