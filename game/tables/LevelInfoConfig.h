// Which items a level holds and in which order they drop. At table load every item kind is sorted
// into groups by category and size class; composing a level picks random kinds of each size
// class, makes three copies of each, and orders them at random or after one of the level's
// drop-order patterns ("position_sizeClass" tokens joined by ",", e.g. "1_4,4_3").
#pragma once

#include "game/tables/ItemSizeClass.h"
#include "game/tables/XlsxInfo.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A level that cannot be composed: the tables hold a level they must not hold.
class LevelCompositionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LevelInfoConfig {
public:
    class ItemInfoGroup {
    public:
        // The item records, shared by the category's group and the "all" group.
        using Item = std::shared_ptr<const XlsxInfo::ItemInfo>;

        std::vector<Item> giantItems;  // ItemSizeClass::Giant
        std::vector<Item> bigItems;    // ItemSizeClass::Big
        std::vector<Item> mediumItems; // ItemSizeClass::Medium
        std::vector<Item> smallItems;  // ItemSizeClass::Small

        // Shuffles the four lists in place: small, medium, big, giant.
        void Shuffle();
        // The list of a size class; none for a number that is no class.
        std::vector<Item>* Items(int itemSize);
        const std::vector<Item>* Items(int itemSize) const;
    };

    struct PatternToken {
        int position = 0; // 1-based index into the composed ids
        int itemSize = 0; // an ItemSizeClass
    };

    static constexpr std::string_view AllCategory = "all";
    using GroupMap = std::map<std::string, ItemInfoGroup, std::less<>>;

    // Groups by item category, plus "all" holding every kind. Filled by Init.
    static inline GroupMap itemInfoGroupDic;

    // Sorts the item table (in file order) into the groups. Called once by the table start-up.
    static void Init(const std::vector<XlsxInfo::ItemInfo>& items);
    // The same into any group map (the content tool checks authored tables this way).
    static void AddToGroups(GroupMap& groups, const std::vector<XlsxInfo::ItemInfo>& items);
    // Forgets the groups (the tables are being loaded anew).
    static void Clear();

    // The item ids of the level numbered by the persisted CurLevel, in drop order.
    static std::vector<int> CreateItemIds();
    // The same for the given level; `patternIndex` as for Compose. Throws NoSuchLevelError for a
    // level the table does not hold, LevelCompositionError for one that cannot be composed.
    static std::vector<int> CreateItemIds(int level, int* patternIndex = nullptr);

    // Composes `level` from `group`, reshuffling the group. `patternIndex` (when given) receives
    // the index of the pattern used among Patterns(level), or -1. Throws LevelCompositionError.
    static std::vector<int> Compose(const XlsxInfo::LevelInfo& level, ItemInfoGroup& group,
                                    int* patternIndex = nullptr);

    // The level's patterns that are not empty, in table order.
    static std::vector<std::string> Patterns(const XlsxInfo::LevelInfo& level);
    // The tokens of one pattern; empty tokens are skipped. Throws LevelCompositionError for a
    // token that is not two decimal integers joined by "_".
    static std::vector<PatternToken> ParsePattern(std::string_view pattern);

    // Every reason why `level` could not be composed from `group` (none: no group), whichever
    // pattern is drawn; empty when it always composes. `contentRules` adds what composes but
    // must not ship: a number that is no size class in a pattern (it places the id 0), a negative
    // count, a level without items.
    static std::vector<std::string> Check(const XlsxInfo::LevelInfo& level, const ItemInfoGroup* group,
                                          bool contentRules = false);

    // How many kinds of a size class the level asks for (0 for a number that is no class), and
    // of all classes together (a negative count counts as none).
    static int KindCount(const XlsxInfo::LevelInfo& level, int itemSize);
    static int KindCount(const XlsxInfo::LevelInfo& level);
};
