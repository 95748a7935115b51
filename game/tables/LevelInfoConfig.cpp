/*
 * Turns a level's table row into the list of item ids it drops. Items are first sorted into groups
 * by category and size class; composing then looks up the level's group, tests the level against
 * it, shuffles the group, takes the wanted number of kinds from the front of each list and lays
 * out three copies of each. The groups are static state shared by the levels, and each composition
 * leaves its group reordered. They must be filled before the first level is composed and cleared
 * before a reload.
 */
#include "game/tables/LevelInfoConfig.h"

#include "engine/core/Random.h"
#include "game/foundation/ExtensionsText.h"
#include "game/persistence/PlayerData.h"
#include "game/tables/GameData.h"
#include "game/tables/ItemSizeClass.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Every shuffle here is the shared list shuffle on the engine's shared generator, so that seeding
// that generator makes a whole composition repeatable.
template <class T> void ShuffleList(std::vector<T>& list) {
    Extensions::Shuffle(list);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be one number: "4x", "+4" and " 4" fail, as does a number too big for int. A
// minus sign is accepted, so ranges are left to Check.
bool ParseInt(std::string_view s, int& out) {
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

void LevelInfoConfig::ItemInfoGroup::Shuffle() {
    ShuffleList(smallItems);
    ShuffleList(mediumItems);
    ShuffleList(bigItems);
    ShuffleList(giantItems);
}

std::vector<LevelInfoConfig::ItemInfoGroup::Item>* LevelInfoConfig::ItemInfoGroup::Items(int itemSize) {
    switch (itemSize) {
    case ItemSizeClass::Small:
        return &smallItems;
    case ItemSizeClass::Medium:
        return &mediumItems;
    case ItemSizeClass::Big:
        return &bigItems;
    case ItemSizeClass::Giant:
        return &giantItems;
    default:
        return nullptr;
    }
}

const std::vector<LevelInfoConfig::ItemInfoGroup::Item>* LevelInfoConfig::ItemInfoGroup::Items(int itemSize) const {
    return const_cast<ItemInfoGroup*>(this)->Items(itemSize);
}

int LevelInfoConfig::KindCount(const XlsxInfo::LevelInfo& level, int itemSize) {
    switch (itemSize) {
    case ItemSizeClass::Small:
        return level.smallItemGroup;
    case ItemSizeClass::Medium:
        return level.mediumItemGroup;
    case ItemSizeClass::Big:
        return level.bigItemGroup;
    case ItemSizeClass::Giant:
        return level.giantItemGroup;
    default:
        return 0;
    }
}

int LevelInfoConfig::KindCount(const XlsxInfo::LevelInfo& level) {
    int total = 0;
    // Clamped per class, so a count of -1 beside a 3 gives 3 and not 2.
    for (int size : ItemSizeClass::All)
        total += std::max(KindCount(level, size), 0);
    return total;
}

void LevelInfoConfig::Init(const std::vector<XlsxInfo::ItemInfo>& items) {
    // Adds to whatever the groups hold: a second call without Clear would list the items twice.
    AddToGroups(itemInfoGroupDic, items);
}

void LevelInfoConfig::AddToGroups(GroupMap& groups, const std::vector<XlsxInfo::ItemInfo>& items) {
    for (const auto& info : items) {
        auto record = std::make_shared<const XlsxInfo::ItemInfo>(info);
        // Both references stay valid, since a std::map insertion moves no element. An item with an
        // unknown size class still creates its category's group but goes into no list.
        ItemInfoGroup& category = groups[info.itemCategory];
        ItemInfoGroup& all = groups[std::string(AllCategory)];
        if (auto* list = category.Items(info.itemSize))
            list->push_back(record);
        // An item whose category is literally "all" must not stand twice in that group.
        if (&all != &category)
            if (auto* list = all.Items(info.itemSize))
                list->push_back(record);
    }
}

void LevelInfoConfig::Clear() {
    itemInfoGroupDic.clear();
}

// Empty entries drop out of the numbering too: with "" and "1_4" in the table, index 0 is "1_4".
// An entry of spaces is kept and parses to no tokens, which leaves the order fully random.
std::vector<std::string> LevelInfoConfig::Patterns(const XlsxInfo::LevelInfo& level) {
    std::vector<std::string> patterns;
    for (const auto& p : level.itemSequence)
        if (!p.empty())
            patterns.push_back(p);
    return patterns;
}

std::vector<LevelInfoConfig::PatternToken> LevelInfoConfig::ParsePattern(std::string_view pattern) {
    std::vector<PatternToken> tokens;
    size_t start = 0;
    // Equal is allowed because a trailing comma leaves start at the size, where substr still gives
    // an empty token; the last token sets start to size + 1 and ends the loop.
    while (start <= pattern.size()) {
        size_t comma = pattern.find(',', start);
        if (comma == std::string_view::npos)
            comma = pattern.size();
        std::string_view token = Trim(pattern.substr(start, comma - start));
        start = comma + 1;
        if (token.empty())
            continue;
        // Split at the first "_", so "1_2_3" leaves "2_3" as the second number and is refused; so
        // is "1 _4", as only the ends of a token are trimmed.
        size_t bar = token.find('_');
        PatternToken t;
        if (bar == std::string_view::npos || !ParseInt(token.substr(0, bar), t.position) ||
            !ParseInt(token.substr(bar + 1), t.itemSize))
            throw LevelCompositionError(
                fmt::format("token \"{}\" is not two decimal integers joined by \"_\"", std::string(token)));
        tokens.push_back(t);
    }
    return tokens;
}

std::vector<std::string> LevelInfoConfig::Check(const XlsxInfo::LevelInfo& level, const ItemInfoGroup* group,
                                                bool contentRules) {
    std::vector<std::string> problems;
    if (!group) {
        problems.push_back(fmt::format("item category \"{}\" has no items", level.itemCategory));
        return problems;
    }
    for (int size : ItemSizeClass::All) {
        int want = KindCount(level, size);
        int have = static_cast<int>(group->Items(size)->size());
        if (want < 0 && contentRules)
            problems.push_back(fmt::format("asks for {} {} kinds", want, ItemSizeClass::Name(size)));
        else if (want > have)
            problems.push_back(fmt::format("asks for {} {} kinds; category \"{}\" holds {}", want,
                                           ItemSizeClass::Name(size), level.itemCategory, have));
    }
    int total = KindCount(level);
    if (total == 0 && contentRules)
        problems.push_back("asks for no items");

    auto patterns = Patterns(level);
    for (size_t p = 0; p < patterns.size(); ++p) {
        std::string where = fmt::format("pattern {} \"{}\"", p + 1, patterns[p]);
        std::vector<PatternToken> tokens;
        try {
            tokens = ParsePattern(patterns[p]);
        } catch (const LevelCompositionError& e) {
            problems.push_back(where + ": " + e.what());
            continue;
        }
        std::array<int, ItemSizeClass::IndexCount> named{};
        int reserved = 0;
        for (const auto& t : tokens) {
            if (ItemSizeClass::IsValid(t.itemSize)) {
                ++named[t.itemSize];
                ++reserved;
            } else if (contentRules) {
                problems.push_back(fmt::format("{}: token \"{}_{}\": size class {} is not {}", where, t.position,
                                               t.itemSize, t.itemSize, ItemSizeClass::Range()));
            }
        }
        for (int size : ItemSizeClass::All)
            if (named[size] > std::max(KindCount(level, size), 0))
                problems.push_back(fmt::format("{} names {} {} kinds; the level has {}", where, named[size],
                                               ItemSizeClass::Name(size), std::max(KindCount(level, size), 0)));
        // Copies are inserted token by token into what is already placed.
        int length = 3 * std::max(total - reserved, 0);
        // With 5 kinds and "1_4,4_3", the 3 unnamed kinds give length 9: the first token may stand
        // at 1-10, the second at 1-13. One past the end appends. A token of no class still adds 3,
        // since it places three zeros.
        for (const auto& t : tokens) {
            if (t.position < 1 || t.position > length + 1)
                problems.push_back(fmt::format("{}: token \"{}_{}\": position {} lies outside 1-{}", where, t.position,
                                               t.itemSize, t.position, length + 1));
            length += 3;
        }
    }
    return problems;
}

std::vector<int> LevelInfoConfig::Compose(const XlsxInfo::LevelInfo& level, ItemInfoGroup& group, int* patternIndex) {
    if (patternIndex)
        *patternIndex = -1;
    // Done before the shuffle, so a refused level leaves the group's order alone. All patterns are
    // checked, not just the one drawn later, and the plain indexing, back() and insert calls below
    // rely on that.
    auto problems = Check(level, &group);
    if (!problems.empty())
        throw LevelCompositionError(
            fmt::format("LevelInfoConfig::CreateItemIds(): level {}: {}", level.id, problems.front()));

    auto patterns = Patterns(level);
    group.Shuffle();

    // The chosen kinds per size class (indexed by the class), in the group's shuffled order.
    std::array<std::vector<int>, ItemSizeClass::IndexCount> chosen;
    // The front of a shuffled list is a random pick that takes no entry twice; a negative count
    // runs the inner loop zero times.
    for (int size : ItemSizeClass::All) {
        const auto& items = *group.Items(size);
        for (int i = 0; i < KindCount(level, size); ++i)
            chosen[size].push_back(items[i]->id);
    }
    // Reads chosen when called, not when defined: with a pattern it runs only after the reserved
    // kinds have left.
    auto threeRounds = [&] {
        std::vector<int> result;
        for (int round = 0; round < 3; ++round)
            for (int size : ItemSizeClass::All)
                result.insert(result.end(), chosen[size].begin(), chosen[size].end());
        ShuffleList(result);
        return result;
    };
    if (patterns.empty())
        return threeRounds();

    int index = engine::Random::Range(0, static_cast<int>(patterns.size()));
    if (patternIndex)
        *patternIndex = index;
    auto tokens = ParsePattern(patterns[index]);

    // Each valid token takes one kind out of chosen, so its three copies land only at the token's
    // place and not in the random part too. Check has made sure that no class runs out.
    std::array<std::vector<int>, ItemSizeClass::IndexCount> reserved;
    for (const auto& t : tokens) {
        if (!ItemSizeClass::IsValid(t.itemSize))
            continue;
        reserved[t.itemSize].push_back(chosen[t.itemSize].back());
        chosen[t.itemSize].pop_back();
    }
    for (int size : ItemSizeClass::All)
        ShuffleList(reserved[size]);

    std::vector<int> result = threeRounds();
    // Positions count in the list as it stands at that moment. "1_4,4_3" puts the class 4 kind at
    // 1-3 and the class 3 kind right behind it at 4-6; "4_3,1_4" would push the class 3 kind on to
    // 7-9.
    for (const auto& t : tokens) {
        int id = 0; // a number that is no class places the id 0; checked content never holds one
        if (ItemSizeClass::IsValid(t.itemSize)) {
            id = reserved[t.itemSize].back();
            reserved[t.itemSize].pop_back();
        }
        result.insert(result.begin() + (t.position - 1), 3, id);
    }
    return result;
}

std::vector<int> LevelInfoConfig::CreateItemIds() {
    return CreateItemIds(PlayerData::CurLevel().Value());
}

std::vector<int> LevelInfoConfig::CreateItemIds(int level, int* patternIndex) {
    const XlsxInfo::LevelInfo& info = GameData::LevelInfoOf(level);
    // Uses find because operator[] would add an empty group for an unknown category. The throw
    // below comes before Compose, so patternIndex is then left unwritten.
    auto group = itemInfoGroupDic.find(info.itemCategory);
    if (group == itemInfoGroupDic.end())
        throw LevelCompositionError(fmt::format(
            "LevelInfoConfig::CreateItemIds(): level {}: item category \"{}\" has no items", level, info.itemCategory));
    return Compose(info, group->second, patternIndex);
}
