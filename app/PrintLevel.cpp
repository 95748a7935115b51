/*
 * Composes one level's item list from fresh tables and prints it as text: a summary line, the
 * pattern used, then the numbered ids with their prefab names. Tables and random generator are
 * shared state, so unloading and seeding come before anything is looked up or composed.
 */
#include "app/PrintLevel.h"

#include "engine/core/Random.h"
#include "game/tables/GameData.h"
#include "game/tables/ItemSizeClass.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/TutorialLevel.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <fmt/format.h>

#include <map>
#include <ostream>

int PrintLevel(std::ostream& out, std::ostream& err, int level, std::optional<uint32_t> seed) {
    // The groups keep their order from one composition to the next: start from freshly loaded
    // tables so that the output depends on the seed and the tables alone.
    GameData::Unload();
    // Without a seed the generator goes on from its present state, and the ids may differ from run
    // to run.
    if (seed)
        engine::Random::InitState(*seed);
    try {
        const auto& info = GameData::LevelInfoOf(level);
        std::vector<int> ids;
        // Stays -1 unless CreateItemIds stores the index of a pattern, which then selects from
        // `patterns` below.
        int pattern = -1;
        auto patterns = LevelInfoConfig::Patterns(info);
        if (level == TutorialLevel) {
            ids.assign(DefaultGuideIds.begin(), DefaultGuideIds.end());
        } else {
            ids = LevelInfoConfig::CreateItemIds(level, &pattern);
        }
        out << fmt::format("level {}: category {}, kinds", level, info.itemCategory);
        for (int size : ItemSizeClass::All)
            out << fmt::format(" {} {}", LevelInfoConfig::KindCount(info, size), ItemSizeClass::Name(size));
        out << fmt::format(", {} ids, {} s\n", ids.size(), info.levelTime);
        // Tested before the pattern, since the tutorial skips CreateItemIds and its -1 would
        // otherwise print as "pattern none".
        if (level == TutorialLevel)
            out << "tutorial: items placed by hand\n";
        else if (pattern >= 0)
            out << fmt::format("pattern {}\n", patterns[pattern]);
        else
            out << "pattern none\n";
        const auto& items = GameData::ItemInfoDic();
        for (size_t k = 0; k < ids.size(); ++k) {
            // An id without an entry in the item table is still listed, with "?" for its name.
            auto item = items.find(ids[k]);
            out << fmt::format("{:>3} {:>4} {}\n", k + 1, ids[k],
                               item == items.end() ? std::string("?") : item->second.prefabName);
        }
        return 0;
    } catch (const std::exception& e) {
        // Lines written before an exception stay on `out`; only the message goes to `err`.
        err << "trayfall --print-level: " << e.what() << "\n";
        return 1;
    }
}
