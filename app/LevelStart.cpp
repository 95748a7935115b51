#include "app/LevelStart.h"

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/persistence/PlayerData.h"
#include "game/tables/GameData.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <ostream>

namespace {

class LevelStarter : public engine::Component {
public:
    LevelStarter(int level, std::ostream& out) : level_(level), out_(out) {}

    void Update() override {
        if (!started_) {
            if (!GameEntry::HasInstance() || !GameEntry::Instance()->Booted())
                return;
            started_ = true;
            startedAt_ = engine::Time::TimeSinceStart();
            PlayerData::CurLevel().SetValue(level_);
            UIFrameWork::UIManager::Instance()->HideWindow("LoadingWindow");
            AssetBundleManager::Instance()->Load();
            GameController* gc = GameController::Instance();
            gc->GameStart();
            ItemManager* board = gc->itemManager.Get();
            size_t count =
                board ? (board->createItemIds.empty() ? board->items.size() : board->createItemIds.size()) : 0;
            out_ << fmt::format("trayfall: level {} started, {} items\n", level_, count);
            return;
        }
        ItemManager* board = GameController::Instance()->itemManager.Get();
        if (!reported_ && board && !board->isDropping) {
            reported_ = true;
            out_ << fmt::format("trayfall: level {}: {} items in play after {:.2f} s\n", level_, board->items.size(),
                                engine::Time::TimeSinceStart() - startedAt_);
        }
    }

private:
    int level_;
    std::ostream& out_;
    bool started_ = false;
    bool reported_ = false;
    double startedAt_ = 0;
};

} // namespace

bool LevelExists(int level, std::string& error) {
    try {
        const auto& levels = GameData::LevelInfoDic();
        if (levels.count(level))
            return true;
        error = fmt::format("no level {} (the table has levels 1-{})", level, levels.size());
    } catch (const std::exception& e) {
        error = e.what();
    }
    return false;
}

void StartLevelAfterBoot(int level, std::ostream& out) {
    engine::Node::Create("LevelStarter")->AddComponent<LevelStarter>(level, out);
}
