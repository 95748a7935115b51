#include "app/PrintLevel.h"

#include "engine/core/Random.h"
#include "game/tables/GameData.h"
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
    if (seed)
        engine::Random::InitState(*seed);
    try {
        const auto& levels = GameData::LevelInfoDic();
        auto it = levels.find(level);
        if (it == levels.end()) {
            err << fmt::format("trayfall --print-level: no level {} (the table has levels 1-{})\n", level,
                               levels.size());
            return 1;
        }
        const auto& info = it->second;
        std::vector<int> ids;
        int pattern = -1;
        auto patterns = LevelInfoConfig::Patterns(info);
        if (level == TutorialLevel) {
            ids.assign(DefaultGuideIds.begin(), DefaultGuideIds.end());
        } else {
            ids = LevelInfoConfig::CreateItemIds(level, &pattern);
        }
        out << fmt::format("level {}: category {}, kinds {} small {} medium {} big {} giant, {} ids, {} s\n", level,
                           info.itemCategory, info.smallItemGroup, info.mediumItemGroup, info.bigItemGroup,
                           info.giantItemGroup, ids.size(), info.levelTime);
        if (level == TutorialLevel)
            out << "tutorial: items placed by hand\n";
        else if (pattern >= 0)
            out << fmt::format("pattern {}\n", patterns[pattern]);
        else
            out << "pattern none\n";
        const auto& items = GameData::ItemInfoDic();
        for (size_t k = 0; k < ids.size(); ++k) {
            auto item = items.find(ids[k]);
            out << fmt::format("{:>3} {:>4} {}\n", k + 1, ids[k],
                               item == items.end() ? std::string("?") : item->second.prefabName);
        }
        return 0;
    } catch (const std::exception& e) {
        err << "trayfall --print-level: " << e.what() << "\n";
        return 1;
    }
}
