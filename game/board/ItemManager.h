// The board: it owns the items of the running level, turns touches into selections, sends tapped
// items into the seven-slot tray next to their kind, squeezes out three identical neighbours,
// detects the win and the full tray, and throws the tray back into the play area after a continue.
// It also creates the level's items and lets the bag drop them (ItemSpawning.cpp), and finds and
// sends the items of a hint (ItemRemind.cpp).
//
// The tray is a linked list in slot order: the item at position i flies to slot i of the terrain's
// `resultContents`. Items of one id always stand side by side, so a triple is three neighbours.
#pragma once

#include "game/flow/GameState.h"
#include "game/foundation/Singletons.h"
#include "game/tables/XlsxInfo.h"

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AssetRef.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <vector>

namespace engine {
class Camera;
class Node;
class Transform;
} // namespace engine

class Bag;
class Item;

class ItemManager : public OptimizedComponent, public IGameStateListener {
public:
    // Most items the tray holds; a tap with a full tray only unselects.
    static constexpr size_t TraySize = 7;
    // A touch that meets no item takes the nearest one seen within this many pixels of it on a
    // screen 540 pixels wide (more on a wider screen, as the board scales with it).
    static constexpr float TapTolerance = 24;
    static constexpr float TapReferenceWidth = 540;

    // Called when the bag has left after the last drop; the in-game screen sets it.
    static inline std::function<void()> OnBagDropOut;

    engine::Ref<engine::Transform> itemContent; // parent of every created item
    engine::Ref<Bag> bag;
    engine::AssetRef<engine::AnimationClip> dropClip; // not used
    engine::Ref<engine::Camera> mainCamera;           // set when the game initialises
    std::vector<int> createItemIds;                   // the level's ids in drop order
    // Every created item that is not in the tray (in the scene or waiting to drop).
    std::vector<Item*> items;
    int createdCount = 0; // items dropped so far
    engine::Ref<Item> selectedItem;
    std::list<Item*> resultCells; // the tray, in slot order
    bool isRemindingCellMoving = false;
    engine::Ref<engine::Node> gaBoomAni; // burst shown where a triple is removed (a template)
    engine::Ref<engine::Node> gaHand;    // the tutorial hand of level 1
    std::vector<int> guideIds{2, 2, 2, 11, 29, 11, 11, 29, 29};
    engine::Ref<engine::Transform> guideContent; // places of the level 1 items
    int totalRemoveGroupCount = 0;               // triples removed since the app started
    bool isDropping = false;                     // the bag is dropping: input is ignored
    bool isGameSuccess = false;                  // the last triple has gone: the win is under way, once

    // ---- tray and removal ----
    void UnSelectCurrent();
    // The item a touch at `screenPoint` takes: the one under it, else the nearest one seen within
    // the tap tolerance; none when there is none.
    Item* ItemUnder(engine::Vector2 screenPoint) const;
    void PutIntoResult(Item* cell);
    void AdjustResultPosition(Item* putinItem);
    void OnAdjustResultPositionEnded(Item* cell);
    // [right, middle, left]
    void RemoveOneGroup(std::vector<Item*> removeItems);
    int GetItemIndex(const Item* findItem) const;
    void OnRemoveOneGroupEnd(const std::vector<Item*>& removeItems, int resultIndex, bool isGameSuccess);
    void OnPlayRemoveItemAnimationEnded();
    void ReleaseCell(Item* cell);
    void JudgeFailed();
    void GameFailed();
    void ThrowBackBoxItems();
    bool CanRemove() const;

    // ---- spawning ----
    void CreateItems();
    void Create();
    void LoadItems(int count);
    void OnBagDropDown();
    void ClearItems();

    // ---- hint ----
    void Remind();
    // The items to send, in order; none when six tray items hold no pair.
    std::optional<std::vector<Item*>> FindRemind() const;

    // IGameStateListener: GameInit takes the main camera, GameIdle clears, GameStart creates.
    void GameInit() override;
    void GameIdle() override { ClearItems(); }
    void GameStart() override { CreateItems(); }
    void GameClear() override {}
    void GamePause() override {}
    void GameResume() override {}

    // The per-frame input step runs as an input hook of the frame: a touch is matched against the
    // items where the player saw them, before the frame's physics step moves flying ones on.
    void OnEnable() override;
    void OnDisable() override;

private:
    void InputStep();
    engine::Routine AheadCreateItemsCo();
    engine::Routine RemindCo();
    void Vibrate(int64_t milliseconds) const;
    // Whether `item` is still one of the board's items (not in the tray, not released).
    bool OnBoard(const Item* item) const;
    // A new item of `id` under the item container, or none (logged) when its record or model is missing.
    Item* LoadItem(int id, XlsxInfo::ItemInfo& info);
    engine::RoutineHandle remindRoutine_;
    int inputHook_ = 0;
};
