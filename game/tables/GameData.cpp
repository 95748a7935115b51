/*
 * Holds five tables in one static state and hands them out as maps by id. Each map accessor calls
 * Load first, which returns at once when the tables are there. A load fills a separate set and
 * replaces the shared one only after all five have succeeded, with LevelInfoConfig cleared and
 * filled alongside. References to records must not be kept past Unload.
 */
#include "game/tables/GameData.h"

#include "game/persistence/PlayerData.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <fmt/format.h>

namespace {

std::string NoSuchLevelText(int level, const std::map<int, XlsxInfo::LevelInfo>& levels) {
    if (levels.empty())
        return fmt::format("no level {} (the table has no levels)", level);
    // The map is sorted by id, so its ends are the lowest and highest level. Gaps do not show: ids
    // 1, 2 and 5 read "1-5".
    return fmt::format("no level {} (the table has levels {}-{})", level, levels.begin()->first,
                       levels.rbegin()->first);
}

struct Tables {
    bool loaded = false;
    std::map<int, XlsxInfo::ItemInfo> items;
    std::map<int, XlsxInfo::LevelInfo> levels;
    std::map<int, XlsxInfo::LevelBoxInfo> levelBoxes;
    std::map<int, XlsxInfo::StarBoxInfo> starBoxes;
    std::map<int, XlsxInfo::CollectionBoxInfo> collectionBoxes;
};

Tables& State() {
    static Tables tables;
    return tables;
}

// A repeated id is a data error: the table would silently lose a row.
template <class T> void AddById(std::map<int, T>& dic, std::vector<T> rows) {
    for (auto& row : rows) {
        // Copied out first: emplace may empty the row, and the error text still needs the id.
        int id = row.id;
        if (!dic.emplace(id, std::move(row)).second) {
            std::string name = XlsxJsonStructureLoader::ResourceName(T::TypeName);
            throw TableLoadError(
                fmt::format("GameData::Load(): {} (table {}): id {} is repeated", name, T::TypeName, id), name,
                T::TypeName);
        }
    }
}
} // namespace

NoSuchLevelError::NoSuchLevelError(int level, const std::map<int, XlsxInfo::LevelInfo>& levels)
    : std::out_of_range(NoSuchLevelText(level, levels)), level_(level) {}

void GameData::Load() {
    Tables& s = State();
    if (s.loaded)
        return;
    Tables fresh;
    LevelInfoConfig::Clear();
    try {
        auto items = XlsxJsonStructureLoader::Load<XlsxInfo::ItemInfo>();
        // Has to come before the next line, which moves the items away.
        LevelInfoConfig::Init(items);
        AddById(fresh.items, std::move(items));
        AddById(fresh.levels, XlsxJsonStructureLoader::Load<XlsxInfo::LevelInfo>());
        AddById(fresh.levelBoxes, XlsxJsonStructureLoader::Load<XlsxInfo::LevelBoxInfo>());
        AddById(fresh.starBoxes, XlsxJsonStructureLoader::Load<XlsxInfo::StarBoxInfo>());
        AddById(fresh.collectionBoxes, XlsxJsonStructureLoader::Load<XlsxInfo::CollectionBoxInfo>());
    } catch (...) {
        // The level groups may be filled by the time a later table fails; clearing them keeps them
        // from outliving a load that did not happen.
        LevelInfoConfig::Clear();
        throw;
    }
    // Set on the new set only after the last table, so a throw above leaves the shared state
    // marked as not loaded.
    fresh.loaded = true;
    s = std::move(fresh);
}

void GameData::Unload() {
    // Assigning an empty set also resets the loaded flag, which is what makes the next accessor
    // load again.
    State() = Tables{};
    LevelInfoConfig::Clear();
}

bool GameData::IsLoaded() {
    return State().loaded;
}

const std::map<int, XlsxInfo::ItemInfo>& GameData::ItemInfoDic() {
    Load();
    return State().items;
}

const std::map<int, XlsxInfo::LevelInfo>& GameData::LevelInfoDic() {
    Load();
    return State().levels;
}

const std::map<int, XlsxInfo::LevelBoxInfo>& GameData::LevelBoxInfoDic() {
    Load();
    return State().levelBoxes;
}

const std::map<int, XlsxInfo::StarBoxInfo>& GameData::StarBoxInfoDic() {
    Load();
    return State().starBoxes;
}

const std::map<int, XlsxInfo::CollectionBoxInfo>& GameData::CollectionBoxInfoDic() {
    Load();
    return State().collectionBoxes;
}

float GameData::LevelTime() {
    return LevelTime(PlayerData::CurLevel().Value());
}

const XlsxInfo::LevelInfo& GameData::LevelInfoOf(int level) {
    const auto& levels = LevelInfoDic();
    auto it = levels.find(level);
    if (it == levels.end())
        throw NoSuchLevelError(level, levels);
    return it->second;
}

float GameData::LevelTime(int level) {
    return LevelInfoOf(level).levelTime;
}
