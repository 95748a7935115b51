// Creating a level's items and dropping them from the bag; clearing them when the level ends.
#include "game/board/Bag.h"
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/board/ItemSymbol.h"
#include "game/board/UIInput.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/persistence/PlayerData.h"
#include "game/tables/GameData.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/TutorialLevel.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

#include <algorithm>

using Board::SetUIInput;

Item* ItemManager::LoadItem(int id, XlsxInfo::ItemInfo& info) {
    const auto& table = GameData::ItemInfoDic();
    auto record = table.find(id);
    if (record == table.end()) {
        Dbg::LogError("ItemManager::LoadItem(): the item table has no item " + std::to_string(id));
        return nullptr;
    }
    info = record->second.Clone();
    engine::Node* parent = itemContent ? &itemContent->GetNode() : nullptr;
    Item* item = ResourceManager::LoadAsset<Item>(info.pathName + info.prefabName, false, parent);
    if (!item) {
        Dbg::LogError("ItemManager::LoadItem(): item " + std::to_string(id) + " has no item resource \"" +
                      info.pathName + info.prefabName + "\"");
        return nullptr;
    }
    ItemSymbol::Attach(*item, id); // the colour aid's symbol of its kind
    return item;
}

void ItemManager::CreateItems() {
    isGameSuccess = false;
    if (PlayerData::CurLevel().Value() != TutorialLevel) {
        try {
            createItemIds = LevelInfoConfig::CreateItemIds();
        } catch (const std::exception& e) {
            // The tables must not hold such a level; the board stays empty rather than half-filled.
            Dbg::LogError(std::string("ItemManager::CreateItems(): ") + e.what());
            createItemIds.clear();
        }
        ItemSymbol::AssignFor(createItemIds);
        Create();
        return;
    }
    // The tutorial: nine items placed by hand, no bag; input is free at once.
    items.clear();
    ItemSymbol::AssignFor({guideIds.begin(), guideIds.end()});
    for (size_t k = 0; k < guideIds.size(); ++k) {
        XlsxInfo::ItemInfo info;
        Item* item = LoadItem(guideIds[k], info);
        if (!item)
            continue;
        engine::Transform* place = guideContent ? guideContent->GetChild(k) : nullptr;
        if (place) {
            item->GetTransform().SetPosition(place->Position());
            item->GetTransform().SetLocalRotation(place->LocalRotation());
        } else {
            item->GetTransform().SetPosition({0, 1, 1});
        }
        item->Init(info);
        items.push_back(item);
    }
    if (gaHand)
        gaHand->SetActive(true);
}

void ItemManager::Create() {
    items.clear();
    createdCount = 0;
    SetUIInput(false);
    isDropping = true;
    StartRoutine(AheadCreateItemsCo());
    if (!bag) {
        Dbg::LogError("ItemManager::Create(): no bag to drop the items");
        return;
    }
    bag->MoveIn(
        [self = engine::Ref<ItemManager>(this)] {
            if (self)
                self->OnBagDropDown();
        },
        [] {
            SetUIInput(true);
            if (OnBagDropOut)
                OnBagDropOut();
        });
}

engine::Routine ItemManager::AheadCreateItemsCo() {
    while (items.size() < createItemIds.size()) {
        LoadItems(1);
        co_await engine::EndOfFrame();
    }
}

void ItemManager::LoadItems(int count) {
    for (int i = 0; i < count; ++i) {
        // Always the next id by the count of items that exist, so none is made twice.
        if (items.size() >= createItemIds.size())
            return;
        XlsxInfo::ItemInfo info;
        Item* item = LoadItem(createItemIds[items.size()], info);
        if (!item) {
            // Keep the count right: a missing resource must not shift every later item.
            createItemIds.erase(createItemIds.begin() + static_cast<long>(items.size()));
            continue;
        }
        item->GetNode().SetActive(false);
        item->Init(info);
        items.push_back(item);
    }
}

void ItemManager::OnBagDropDown() {
    Vibrate(PlayerData::BagVibrator().Value());
    if (!bag)
        return;
    int total = static_cast<int>(createItemIds.size());
    int points = static_cast<int>(bag->dropPoints.size());
    if (points == 0) {
        Dbg::LogError("ItemManager::OnBagDropDown(): the bag has no drop points");
        return;
    }
    int n = std::min(total - createdCount, points);
    if (static_cast<int>(items.size()) < createdCount + n)
        LoadItems(createdCount + n - static_cast<int>(items.size()));
    total = static_cast<int>(createItemIds.size());
    while (true) {
        if (createdCount >= total) {
            isDropping = false;
            bag->MoveOut();
            return;
        }
        if (createdCount >= static_cast<int>(items.size()))
            return; // nothing made for this place (logged by LoadItem)
        Item* item = items[static_cast<size_t>(createdCount)];
        engine::Transform* point = bag->dropPoints[static_cast<size_t>(createdCount % points)].Get();
        if (point)
            item->GetTransform().SetPosition(point->Position());
        item->GetNode().SetActive(true);
        ++createdCount;
        if (createdCount % points == 0)
            return;
    }
}

void ItemManager::ClearItems() {
    for (Item* item : items)
        item->Release();
    items.clear();
    for (Item* item : resultCells)
        item->Release();
    resultCells.clear();
    // A hint cut short by leaving the level must not keep Remind refused for the rest of the run.
    StopRoutine(remindRoutine_);
    remindRoutine_ = {};
    isRemindingCellMoving = false;
    isGameSuccess = false;
}
