// The shipped game scene with its asset bundles open, in a headless runtime of 540 x 960 pixels
// at 60 frames per second, the controller initialised as the boot does it. Levels are played the
// way a player plays them: the scripted pointer taps what the automatic player would tap, and the
// screens' buttons are pressed where they are drawn. Windows of other parts of the game (the
// shops, the chest, the pot, the main screen) stand in as plain popups that record how they were
// opened.
#pragma once

#include "app/AutoPlayer.h"
#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Physics.h"
#include "engine/render/Screen.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Selectable.h"
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/net/HttpUtils.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"
#include "game/screens/GameWindow.h"
#include "game/screens/NetErrorWindow.h"
#include "game/ui/UIManager.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/LogCapture.h"
#include "trayfall/BuildSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// A popup of another part of the game: it records each opening.
class StandInPopup : public UIFrameWork::UIBaseWindow {
public:
    explicit StandInPopup(std::string name) : name_(std::move(name)) {}
    std::string TypeName() const override { return name_; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter, UIFrameWork::WindowHideAction hideAction,
              const std::string& showTrigger) override {
        ++shows;
        lastParameter = parameter;
        UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    }
    int shows = 0;
    std::shared_ptr<UIFrameWork::WindowParameter> lastParameter;

private:
    std::string name_;
};

class ScreensTest : public ::testing::Test {
public:
    void SetUp() override {
        ResetPlatform();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        engine::Resources::SetRoot(std::filesystem::path(TRAYFALL_ASSETS_DIR) / "Resources");
        ResourceManager::ht.clear();
        engine::PlayerPrefs::UseInMemory();
        UserInfo::Reset();
        UserInfo::N1 = 1; // levels are not reported to a server unless a test signs in
        // The props' first-use guides would stop each level 2 and 3; the guide tests clear these.
        PlayerData::IsGuidedRemind().SetValue(true);
        PlayerData::IsGuidedFreeze().SetValue(true);
        engine::Screen::SetSize(540, 960);
        engine::Random::InitState(7);
        rt.SetManualDelta(1.0f / 60);
        engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
        engine::Resources::Load<engine::PrefabAsset>("Scenes/Game")->Instantiate();
        rt.RunFrames(1); // the window manager works out the UI resolution
        AssetBundleManager::Instance()->Load();
        ASSERT_TRUE(rt.RunUntil([] { return AssetBundleManager::Instance()->IsInited(); }, 10));
        gc = GameController::Instance();
        gc->InitGame();
        ui = UIFrameWork::UIManager::Instance();
        board = gc->itemManager.Get();
        ASSERT_NE(board, nullptr);
    }
    void TearDown() override {
        if (server) {
            HttpUtils::SetKey(buildsettings::PayloadKeyHex);
            NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
        }
        engine::Time::SetTimeScale(1);
        ItemManager::OnBagDropOut = nullptr;
        NetErrorWindow::OnConfirm = nullptr;
        ResourceManager::ht.clear();
        ResetPlatform();
        UserInfo::Reset();
    }
    static void ResetPlatform() {
        engine::host::HostTransport::Reset();
        AdController::Reset();
        AnalysisController::Reset();
        PlatformController::Reset();
    }

    // A host behind the bridge that reports a version and a locale, takes every call and sends the
    // callbacks a test asks for.
    void InstallHost() {
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        host->SetResult("getVersionName", std::string("0.1.0"));
        host->SetResult("getLanguageAndCountry", std::string("en_US"));
        PlatformController::Init();
    }
    // The analytics events the host was sent, as "name json".
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const auto& c : host->Calls())
            if (c.method == "logEvent")
                out.push_back(engine::host::ToText(c.args[0]) + " " + engine::host::ToText(c.args[1]));
        return out;
    }
    // A callback from the host, delivered at the next frame.
    void HostSends(const std::string& method, const std::string& argument = "") {
        engine::host::ScriptedHost::Send(CrossPlatform::CrossAndroid::ObjectName, method, argument);
        rt.RunFrames(1);
    }
    // The reference server on a loopback port, and an account registered on it.
    void SignInToServer() {
        if (!host)
            InstallHost();
        server = std::make_unique<servertest::TestServer>("sqlite", 4);
        HttpUtils::SetKey(server->KeyHex());
        NetManager::GameUrl::Build(server->Origin(), server->Origin());
        UserInfo::SetTs(1700000000000);
        bool done = false;
        NetManager::Instance()->Regist([&] { done = true; }, [] {});
        ASSERT_TRUE(RunUntilAnswered([&] { return done; }));
    }
    // The account's level started on the server, as the start button starts it, then a minute of
    // play on the server's clock: the server pays a pass only against a level started long enough ago.
    void StartOnServer() {
        bool done = false;
        NetManager::Instance()->CostStrength([&] { done = true; }, [&] { done = true; });
        ASSERT_TRUE(RunUntilAnswered([&] { return done; }));
        server->now += 61000;
    }
    // Frames run far faster than a loopback exchange: a frame per millisecond of wall time.
    bool RunUntilAnswered(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            rt.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Starts `level` as the main screen's start button does, and waits until the bag has dropped it
    // and left (the buttons work again then).
    void StartLevel(int level) {
        PlayerData::CurLevel().SetValue(level);
        gc->GameStart();
        ASSERT_TRUE(rt.RunUntil([&] { return !board->isDropping && ui->EventSystem()->Enabled(); }, 30))
            << "the bag drops the level";
        rt.RunFor(0.5); // the items settle
    }
    GameWindow* Game() { return ui->GetWindow<GameWindow>(GameWindow::Name); }

    // One tap as the player would make it; false when nothing sensible can be tapped.
    bool TapOnce() {
        Item* item = AutoPlayer::ChooseItem();
        if (!item)
            return false;
        engine::Vector2 at = *AutoPlayer::TapPoint(*item);
        rt.InjectPointerDown(at);
        rt.RunFrames(1);
        rt.InjectPointerUp(at);
        rt.RunFrames(1);
        return true;
    }
    // Taps until the board is empty; `beforeLastTap` runs once, before the tap that sends the last
    // item of the board into the tray.
    void PlayToTheEnd(const std::function<void()>& beforeLastTap = {}) {
        bool hooked = false;
        for (int taps = 0; taps < 400 && !board->items.empty(); ++taps) {
            if (!hooked && board->items.size() == 1 && beforeLastTap) {
                hooked = true;
                beforeLastTap();
            }
            if (!TapOnce())
                rt.RunFor(0.2); // the items are still settling or hidden under others
            rt.RunFor(0.35);
        }
        ASSERT_TRUE(board->items.empty()) << "the player cleared the board";
    }
    // A press and release at the middle of `button`, as drawn.
    void Click(engine::Selectable* button) {
        ASSERT_NE(button, nullptr);
        engine::Vector2 at = AutoPlayer::ScreenCenter(button->GetNode());
        rt.InjectPointerDown(at);
        rt.RunFrames(1);
        rt.InjectPointerUp(at);
        rt.RunFrames(1);
    }
    bool Shown(const std::string& window) const { return ui->IsShowWindow(window); }

    // A stand-in popup `name`, with the popups' show and hide animations when `animated`.
    StandInPopup* InstallStandIn(const std::string& name, bool animated = false) {
        engine::Node* node = nullptr;
        if (animated) {
            engine::Json tree = {
                {"name", name},
                {"transform", {{"type", "RectTransform"}}},
                {"components",
                 {{{"type", "Animator"},
                   {"fields", {{"controller", "Anim/PopupWindow"}, {"updateMode", "UnscaledTime"}}}}}}};
            node = engine::Prefab::Instantiate(tree, ui->windows.Get());
        } else {
            node = engine::Node::CreateWith<engine::RectTransform>(name, ui->windows.Get());
        }
        auto* window = static_cast<StandInPopup*>(node->AttachComponent(std::make_unique<StandInPopup>(name)));
        ui->InitWindow(window);
        return window;
    }

    LogCapture log;
    std::shared_ptr<engine::host::ScriptedHost> host;
    std::unique_ptr<servertest::TestServer> server;
    engine::Runtime rt;
    GameController* gc = nullptr;
    UIFrameWork::UIManager* ui = nullptr;
    ItemManager* board = nullptr;
};
