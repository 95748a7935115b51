// Input, the tray and the removal of triples.
#include "game/board/ItemManager.h"

#include "game/board/Bag.h"
#include "game/board/BoardFeel.h"
#include "game/board/IBoardScreen.h"
#include "game/board/Item.h"
#include "game/board/Terrain.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GameController.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/SoundController.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdHelper.h"
#include "game/platform/PlatformController.h"
#include "game/ui/UIManager.h"

#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

#include <algorithm>
#include <map>

void ItemManager::GameInit() {
    mainCamera = engine::Camera::Main();
}

void ItemManager::Vibrate(int64_t milliseconds) const {
    PlatformController::Vibrator(0, milliseconds, -1);
}

// Compares addresses and never reads through the pointer, so it can be asked about an item that
// has already been destroyed. Null gives false.
bool ItemManager::OnBoard(const Item* item) const {
    return item && std::find(items.begin(), items.end(), item) != items.end();
}

// ---- input ---------------------------------------------------------------------------------

void ItemManager::OnEnable() {
    // The hook captures this object, so OnDisable has to remove it; an inputHook_ of 0 means that
    // none is set.
    inputHook_ = GetNode().GetRuntime().AddHook(engine::FrameHook::Input, [this](float) { InputStep(); });
}

void ItemManager::OnDisable() {
    if (inputHook_)
        GetNode().GetRuntime().RemoveHook(inputHook_);
    inputHook_ = 0;
}

// While the finger is down the selection follows it, and lifting it sends the selected item to the
// tray. During a drop the step returns at once and leaves the selection as it is.
void ItemManager::InputStep() {
    if (isDropping)
        return;
    GameController* gc = GameController::Instance();
    bool gaming = gc->State == GameState::Gaming;
    if (engine::Input::GetMouseButton() && gaming && !gc->isGameWindowCover && mainCamera) {
        if (Item* item = ItemUnder(engine::Input::PointerPosition())) {
            // An item already selected is skipped, so its sound and growth start once per
            // selection. An item that cannot be placed, such as one in the tray, leaves the
            // current selection standing.
            if (item->CanPlace() && item != selectedItem.Get()) {
                UnSelectCurrent();
                selectedItem = item;
                item->OnSelect();
            }
        } else {
            UnSelectCurrent();
        }
    }
    // The tap acts on the item under the finger when the finger is lifted.
    if (engine::Input::GetMouseButtonUp() && selectedItem) {
        // Kept in a local because UnSelectCurrent clears selectedItem.
        Item* cell = selectedItem.Get();
        if (cell->CanPlace() && gaming) {
            // Has to come before PutIntoResult: OnUnselect kills the tweens on the item's
            // transform and starts a shrink to scale 1. The flight then replaces that shrink; in
            // the reverse order the flight itself would be killed.
            UnSelectCurrent();
            if (resultCells.size() < TraySize) {
                Vibrate(PlayerData::ClickItemVibrator().Value());
                cell->Pop();
                PutIntoResult(cell);
            }
        } else {
            UnSelectCurrent();
        }
    }
}

void ItemManager::UnSelectCurrent() {
    if (Item* item = selectedItem.Get())
        item->OnUnselect();
    selectedItem = nullptr;
}

// ---- the tray ------------------------------------------------------------------------------

void ItemManager::PutIntoResult(Item* cell) {
    if (gaHand && gaHand->ActiveSelf())
        gaHand->SetActive(false);
    items.erase(std::remove(items.begin(), items.end(), cell), items.end());
    // Next to the last tray item of the same kind, else at the end.
    auto at = resultCells.end();
    // Searches from the end, so the new item lands right of its kind. With ids 2, 2, 5 in the
    // tray, another 2 goes to position 2 and the 5 is sent on to slot 3.
    for (auto it = resultCells.end(); it != resultCells.begin();) {
        --it;
        if ((*it)->Id() == cell->Id()) {
            at = std::next(it);
            break;
        }
    }
    resultCells.insert(at, cell);
    AdjustResultPosition(cell);
}

// Sends each tray item to the slot of its list position. putinItem flies at the speed for new
// items and the rest at the adjusting speed; null means that nothing is new and the tray only
// closes up.
void ItemManager::AdjustResultPosition(Item* putinItem) {
    Terrain* terrain = GameController::Instance()->terrain.Get();
    if (!terrain) {
        Dbg::LogError("ItemManager::AdjustResultPosition(): the controller has no terrain, so no tray slots");
        return;
    }
    const auto& slots = terrain->resultContents;
    engine::Ref<ItemManager> self(this);
    auto onEnd = [self](Item* cell) {
        if (self)
            self->OnAdjustResultPositionEnded(cell);
    };
    size_t i = 0;
    for (Item* cell : resultCells) {
        engine::Transform* slot = i < slots.size() ? slots[i].Get() : nullptr;
        // Items before the missing slot have already been sent off; this one and those after it
        // stay where they are.
        if (!slot) {
            Dbg::LogError("ItemManager::AdjustResultPosition(): the terrain has no tray slot " + std::to_string(i));
            return;
        }
        if (cell == putinItem) {
            float duration = cell->MoveToResultContent(slot, onEnd, GameConfig::moveToResultSpeed(), true);
            // Turns the tray back to its resting angles for the length of the flight. Items
            // further along the list get their own move later in this loop, which replaces the
            // reset started here.
            for (Item* other : resultCells)
                other->ResetRotation(duration);
        } else {
            cell->MoveToResultContent(slot, onEnd, GameConfig::adjustResultSpeed(), false);
        }
        ++i;
    }
}

void ItemManager::OnAdjustResultPositionEnded(Item* cell) {
    // Still Placing: the item has just come from the board.
    if (BoardFeel* feel = GetNode().GetComponent<BoardFeel>(); feel && cell->State == Item::ItemState::Placing)
        feel->OnLanded(GetItemIndex(cell));
    if (cell->OnMoveToResultEndAction) {
        // Copied so that the running function stays alive even if the field is changed during the
        // call.
        auto action = cell->OnMoveToResultEndAction;
        action();
        cell->OnMoveToResultEndAction = nullptr;
    }
    // An item may have left the tray while its move was still running; then there is nothing to
    // match or judge.
    auto node = std::find(resultCells.begin(), resultCells.end(), cell);
    if (node == resultCells.end())
        return;
    // Looking left is enough: PutIntoResult inserts an item after the last of its kind, so the one
    // completing a triple is its rightmost.
    if (std::distance(resultCells.begin(), node) >= 2) {
        auto middle = std::prev(node), left = std::prev(middle);
        if ((*middle)->Id() == cell->Id() && (*left)->Id() == cell->Id())
            RemoveOneGroup({cell, *middle, *left});
    }
    // Comes after the removal: when the seventh item completes a triple, the tray is down to four
    // here and does not count as full.
    JudgeFailed();
}

// The position found is also the slot number; an item not in the tray gives -1.
int ItemManager::GetItemIndex(const Item* findItem) const {
    int index = 0;
    for (const Item* cell : resultCells) {
        if (cell == findItem)
            return index;
        ++index;
    }
    return -1;
}

// ---- removal -------------------------------------------------------------------------------

void ItemManager::RemoveOneGroup(std::vector<Item*> removeItems) {
    Item *right = removeItems[0], *middle = removeItems[1], *left = removeItems[2];
    // Read before the loop takes the three out of the tray; afterwards the index would be -1.
    int resultIndex = GetItemIndex(middle);
    for (Item* item : removeItems) {
        // The three leave the list before their squeeze plays, so their places count as free for
        // taps at once. The remaining items close the gap only when ReleaseCell runs.
        resultCells.remove(item);
        item->ReleasePhysics();
    }
    Vibrate(PlayerData::RemovoGroupVibrator().Value());
    float offset = GameConfig::removeOffsetX();
    // Right and left slide apart by the offset and then meet at the middle item, which stays
    // still. Both take the same time, so only the left one carries the callback.
    right->MoveToLocalX(nullptr, offset, middle->tr);
    engine::Ref<ItemManager> self(this);
    left->MoveToLocalX(
        [self, removeItems, resultIndex] {
            if (!self)
                return;
            // Two triples closing in one squeeze both find the board and the tray empty: the
            // first of them wins the level.
            bool isGameSuccess = !self->isGameSuccess && self->items.empty() && self->resultCells.empty();
            self->isGameSuccess = self->isGameSuccess || isGameSuccess;
            self->OnRemoveOneGroupEnd(removeItems, resultIndex, isGameSuccess);
        },
        -offset, middle->tr);
}

void ItemManager::OnRemoveOneGroupEnd(const std::vector<Item*>& removeItems, int resultIndex, bool isGameSuccess) {
    SoundController::Instance()->PlaySound(SoundType::RemoveOneGroup, false, 1);
    ++totalRemoveGroupCount;
    if (totalRemoveGroupCount % 40 == 0)
        AdHelper::OnRemove40Group();

    // The window manager reports a screen it cannot find; the board still clears the triple.
    UIFrameWork::UIBaseWindow* window = UIFrameWork::UIManager::Instance()->GetWindow("GameWindow");
    // A missing window also gives a null screen, which skips the star and the win sequence below;
    // the three items are still released.
    auto* screen = dynamic_cast<IBoardScreen*>(window);
    if (window && !screen)
        Dbg::LogError("ItemManager::OnRemoveOneGroupEnd(): \"GameWindow\" takes no removal star");

    Terrain* terrain = GameController::Instance()->terrain.Get();
    engine::Transform* slot = nullptr;
    // An index of -1, a missing terrain or a missing slot leaves `slot` null, and then no burst is
    // shown.
    if (terrain && resultIndex >= 0 && static_cast<size_t>(resultIndex) < terrain->resultContents.size())
        slot = terrain->resultContents[static_cast<size_t>(resultIndex)].Get();
    if (BoardFeel* feel = GetNode().GetComponent<BoardFeel>())
        feel->OnTriple(terrain ? terrain->trResult.Get() : nullptr);
    if (gaBoomAni && slot) {
        engine::Node* parent = slot->Parent() ? &slot->Parent()->GetNode() : nullptr;
        engine::Node* boom = engine::Prefab::Clone(*gaBoomAni, parent);
        boom->GetTransform().SetLocalPosition({});
        boom->GetTransform().SetLocalRotation(engine::Quaternion::Identity());
        boom->SetActive(true);
    }

    if (screen) {
        engine::Ref<ItemManager> self(this);
        // The star is counted in the callback, when it lands. The win sequence is started right
        // after this call and does not wait for that.
        screen->PlayRemoveItemAnimation(resultIndex, [self] {
            if (self)
                self->OnPlayRemoveItemAnimationEnded();
        });
        if (isGameSuccess)
            screen->PlayGameSuccessAnimation();
    }
    for (Item* item : removeItems)
        ReleaseCell(item);
}

void ItemManager::OnPlayRemoveItemAnimationEnded() {
    GameController::Instance()->starCount += 1;
}

void ItemManager::ReleaseCell(Item* cell) {
    // The items of a triple are already out of the list, so this slides the others up: after 2, 2,
    // 2, 5 the 5 has position 0 and flies to slot 0.
    AdjustResultPosition(nullptr);
    resultCells.remove(cell);
    // Last, because it destroys the item's node.
    cell->Release();
}

// ---- full tray -----------------------------------------------------------------------------

void ItemManager::JudgeFailed() {
    if (resultCells.size() != TraySize)
        return;
    // A flying item is judged when it lands.
    if (std::any_of(resultCells.begin(), resultCells.end(), [](const Item* c) { return c->IsMoving(); }))
        return;
    // Counts each id modulo three, so a complete triple adds nothing. Ids 2, 2, 5, 5, 7, 7, 9 give
    // 2 + 2 + 2 + 1 = 7 and the level fails; 2, 2, 2, 5, 5, 7, 9 give 0 + 2 + 1 + 1 = 4, as a
    // triple is still to be squeezed out.
    std::map<int, int> counts;
    for (const Item* cell : resultCells) {
        int& n = counts[cell->Id()];
        if (++n > 2)
            n -= 3;
    }
    int sum = 0;
    for (auto& [id, n] : counts)
        sum += n;
    // Seven items can reach at most 7, so this holds only when no id appears three times.
    if (sum > 6)
        GameFailed();
}

void ItemManager::GameFailed() {
    GameController::Instance()->BoxOut();
}

void ItemManager::ThrowBackBoxItems() {
    for (Item* cell : resultCells) {
        cell->ThrowToScene();
        // Back among the board's items, they must be cleared again: the win needs `items` and the
        // tray both empty.
        items.push_back(cell);
    }
    resultCells.clear();
}

// Tells whether the tray has room to complete a triple. Up to five items always pass; with six,
// the one free slot helps only if two share an id, so 2, 2, 5, 7, 9, 11 passes and six different
// ids do not.
bool ItemManager::CanRemove() const {
    if (resultCells.size() >= TraySize)
        return false;
    if (resultCells.size() < TraySize - 1)
        return true;
    for (auto a = resultCells.begin(); a != resultCells.end(); ++a)
        for (auto b = std::next(a); b != resultCells.end(); ++b)
            if ((*a)->Id() == (*b)->Id())
                return true;
    return false;
}

TRAYFALL_COMPONENT(ItemManager) {
    type.Field("itemContent", &ItemManager::itemContent)
        .Field("bag", &ItemManager::bag)
        .Field("dropClip", &ItemManager::dropClip)
        .Field("mainCamera", &ItemManager::mainCamera)
        .Field("gaBoomAni", &ItemManager::gaBoomAni)
        .Field("gaHand", &ItemManager::gaHand)
        .Field("guideIds", &ItemManager::guideIds)
        .Field("guideContent", &ItemManager::guideContent);
}
