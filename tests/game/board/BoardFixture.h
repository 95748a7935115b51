// The shipped game scene (camera, board, terrain, bag, tray, UI) in a headless runtime of 540 x 960
// pixels at 60 frames per second, the controller initialised as the boot does it. Items are tapped
// the way a player taps them: the scripted pointer goes down and up at the item's position as the
// main camera projects it onto the screen.
#pragma once

#include "game/board/Bag.h"
#include "game/board/IBoardScreen.h"
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/board/Terrain.h"
#include "game/flow/GameController.h"
#include "game/foundation/ResourceManager.h"
#include "game/tables/GameData.h"
#include "game/ui/UIBaseWindow.h"
#include "game/ui/UIManager.h"
#include "tests/support/LogCapture.h"

#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/tween/Tweens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Item kinds by letter, as the tests spell a row or a tray.
inline constexpr int A = 1, B = 2, K = 3, D = 4, E = 5, F = 6, G = 7;

// Stands where the in-game screen will: records what the board hands over to it.
class RecordingGameWindow : public UIFrameWork::UIBaseWindow, public IBoardScreen {
public:
    std::string TypeName() const override { return "GameWindow"; }
    void PlayRemoveItemAnimation(int index, std::function<void()> onPlayEnded) override {
        starIndices.push_back(index);
        stars.push_back(std::move(onPlayEnded));
    }
    void PlayGameSuccessAnimation() override { ++wins; }

    std::vector<int> starIndices;
    std::vector<std::function<void()>> stars; // each lands when the test runs it
    int wins = 0;
};

class BoardTest : public ::testing::Test {
public:
    void SetUp() override {
        engine::Resources::SetRoot(std::filesystem::path(TRAYFALL_ASSETS_DIR) / "Resources");
        ResourceManager::ht.clear();
        engine::PlayerPrefs::UseInMemory();
        engine::Screen::SetSize(540, 960);
        engine::Random::InitState(7);
        rt.SetManualDelta(1.0f / 60);
        engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
        engine::Resources::Load<engine::PrefabAsset>("Scenes/Game")->Instantiate();
        rt.RunFrames(1); // the window manager works out the UI resolution
        gc = GameController::Instance();
        gc->InitGame();
        board = gc->itemManager.Get();
        terrain = gc->terrain.Get();
        ASSERT_NE(board, nullptr);
        ASSERT_NE(terrain, nullptr);
    }
    void TearDown() override { ResourceManager::ht.clear(); }

    // The level is on: the terrain shows, taps count.
    void Play() {
        terrain->GameStart();
        gc->State = GameState::Gaming;
    }

    // A fresh item of `id` lying at (x, z) on the floor, one of the board's items.
    Item* Spawn(int id, float x, float z) {
        const XlsxInfo::ItemInfo& record = GameData::ItemInfoDic().at(id);
        Item* item = ResourceManager::LoadAsset<Item>(record.pathName + record.prefabName, false,
                                                      &board->itemContent->GetNode());
        item->GetTransform().SetPosition({x, 0.6f, z});
        item->Init(record.Clone());
        board->items.push_back(item);
        return item;
    }
    // Items of the given ids in rows across the play area, left to right; then they settle.
    std::vector<Item*> SpawnRow(const std::vector<int>& ids, float z = 3.0f) {
        std::vector<Item*> out;
        for (size_t i = 0; i < ids.size(); ++i) {
            float x = -4.0f + 2.0f * static_cast<float>(i % 5);
            float row = z - 2.2f * static_cast<float>(i / 5);
            out.push_back(Spawn(ids[i], x, row));
        }
        rt.RunFor(1.0);
        return out;
    }

    engine::Vector2 ScreenOf(const Item* item) const {
        engine::Vector3 p = engine::Camera::Main()->WorldToScreenPoint(item->GetTransform().Position());
        return {p.x, p.y};
    }
    void Press(const Item* item) {
        rt.InjectPointerDown(ScreenOf(item));
        rt.RunFrames(1);
    }
    void Release(const Item* item) {
        rt.InjectPointerUp(ScreenOf(item));
        rt.RunFrames(1);
    }
    void Tap(const Item* item) {
        Press(item);
        Release(item);
    }
    // Taps, then lets every tray motion end.
    void TapAndLand(const Item* item) {
        Tap(item);
        rt.RunFor(0.6);
    }

    std::vector<int> TrayIds() const {
        std::vector<int> ids;
        for (const Item* c : board->resultCells)
            ids.push_back(c->Id());
        return ids;
    }
    bool InTray(const Item* item) const {
        for (const Item* c : board->resultCells)
            if (c == item)
                return true;
        return false;
    }
    // Registers the recording in-game screen with the window manager.
    RecordingGameWindow* InstallGameWindow() {
        engine::Node* node = engine::Node::Create("GameWindow", UIFrameWork::UIManager::Instance()->windows.Get());
        auto* window = node->AddComponent<RecordingGameWindow>();
        UIFrameWork::UIManager::Instance()->InitWindow(window);
        return window;
    }

    LogCapture log;
    engine::Runtime rt;
    GameController* gc = nullptr;
    ItemManager* board = nullptr;
    Terrain* terrain = nullptr;
};
