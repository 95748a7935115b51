// The hint: finish one triple for the player, sending the chosen items into the tray one after
// another as if they had been tapped.
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/Extensions.h"
#include "game/persistence/PlayerData.h"

#include "engine/core/Runtime.h"

#include <algorithm>

namespace {
// Seconds between two hinted items.
constexpr float RemindInterval = 0.1f;

std::vector<Item*> Shuffled(std::vector<Item*> list) {
    Extensions::Shuffle(list);
    return list;
}
} // namespace

void ItemManager::Remind() {
    if (items.empty() || isRemindingCellMoving || !CanRemove())
        return;
    isRemindingCellMoving = true;
    PlayerData::RemindCount().SetValue(PlayerData::RemindCount().Value() - 1);
    remindRoutine_ = StartRoutine(RemindCo());
}

engine::Routine ItemManager::RemindCo() {
    std::optional<std::vector<Item*>> found = FindRemind();
    if (!found || found->empty()) {
        // Nothing to send: no landing would ever clear the flag.
        isRemindingCellMoving = false;
        co_return;
    }
    // Held across the waits: the player may tap, or the level may end, meanwhile.
    std::vector<engine::Ref<Item>> cells(found->begin(), found->end());
    engine::Ref<ItemManager> self(this);
    cells.back()->OnMoveToResultEndAction = [self] {
        if (self)
            self->isRemindingCellMoving = false;
    };
    for (size_t i = 0; i < cells.size(); ++i) {
        Item* cell = cells[i].Get();
        bool last = i + 1 == cells.size();
        // An item tapped during a wait is already on its way; one that cannot be placed any more (or
        // a full tray) is skipped, so nothing is sent twice and the tray never overflows.
        // A level that ended meanwhile (a time-out, a full tray) takes no more hinted items.
        bool over = GameController::Instance()->IsLevelOver();
        if (over || !cell || !OnBoard(cell) || !cell->CanPlace() || resultCells.size() >= TraySize) {
            if (last) {
                if (cell)
                    cell->OnMoveToResultEndAction = nullptr;
                isRemindingCellMoving = false;
            }
            continue;
        }
        cell->OnSelect();
        PutIntoResult(cell);
        co_await engine::WaitForSeconds(RemindInterval);
    }
}

std::optional<std::vector<Item*>> ItemManager::FindRemind() const {
    const std::vector<Item*> tray(resultCells.begin(), resultCells.end());
    auto withId = [this](int id, const Item* except) {
        std::vector<Item*> out;
        for (Item* item : items)
            if (item != except && item->Id() == id)
                out.push_back(item);
        return out;
    };

    if (tray.size() == TraySize - 1) {
        // Case A: the first pair in slot order.
        for (size_t a = 0; a < tray.size(); ++a)
            for (size_t b = a + 1; b < tray.size(); ++b)
                if (tray[a]->Id() == tray[b]->Id()) {
                    std::vector<Item*> pick = Shuffled(withId(tray[a]->Id(), nullptr));
                    pick.resize(std::min<size_t>(pick.size(), 1));
                    return pick;
                }
        Dbg::LogError("Could not find correct cell");
        return std::nullopt;
    }

    if (!tray.empty()) {
        // Case B: complete the triple of the leftmost tray item.
        const Item* first = tray.front();
        int id = first->Id();
        auto inTray = std::count_if(tray.begin(), tray.end(), [id](const Item* c) { return c->Id() == id; });
        size_t n = static_cast<size_t>(std::max<long>(0, 3 - inTray));
        std::vector<Item*> pick = Shuffled(withId(id, first));
        pick.resize(std::min(pick.size(), n));
        return pick;
    }

    // Case C: a whole triple from the play area.
    if (items.empty())
        return std::vector<Item*>{};
    std::vector<Item*> tappable;
    for (Item* item : items)
        if (item->CanPlace())
            tappable.push_back(item);
    tappable = Shuffled(std::move(tappable));
    std::vector<std::pair<int, std::vector<Item*>>> groups; // in order of first occurrence
    for (Item* item : tappable) {
        auto g = std::find_if(groups.begin(), groups.end(), [item](auto& e) { return e.first == item->Id(); });
        if (g == groups.end())
            groups.push_back({item->Id(), {item}});
        else
            g->second.push_back(item);
    }
    for (auto& [id, group] : groups)
        if (group.size() >= 3)
            return std::vector<Item*>(group.begin(), group.begin() + 3);
    if (tappable.empty())
        return std::vector<Item*>{};
    Item* first = tappable.front();
    std::vector<Item*> pick = Shuffled(withId(first->Id(), first));
    pick.resize(std::min<size_t>(pick.size(), 2));
    pick.push_back(first);
    return pick;
}
