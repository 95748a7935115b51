// The game against the real reference server on a loopback port, as the net and reward tests run
// it: the debug log captured, an in-memory preference store, a fresh account state and platform, a
// host brought up by the test (StartHost), the shipped scene at 540 x 960, and the server's key as
// the payload key with every URL pointing at it. Frames run until the server or the host has
// answered. TearDown puts the key, the URLs and the platform back.
#pragma once

#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "game/foundation/Dbg.h"
#include "game/net/HttpUtils.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"
#include "game/screens/NetErrorWindow.h"
#include "game/ui/UIManager.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/LogCapture.h"
#include "trayfall/BuildSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class GameServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        engine::PlayerPrefs::UseInMemory();
        UserInfo::Reset();
        ResetPlatform();
        StartHost();
        engine::Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        engine::Screen::SetSize(540, 960);
        auto scene = engine::Resources::Load<engine::PrefabAsset>("Scenes/Game");
        ASSERT_TRUE(scene);
        scene->Instantiate();
        server = std::make_unique<servertest::TestServer>("sqlite", 4);
        HttpUtils::SetKey(server->KeyHex());
        NetManager::GameUrl::Build(server->Origin(), server->Origin());
    }

    void TearDown() override {
        ResetPlatform();
        NetErrorWindow::OnConfirm = nullptr;
        HttpUtils::SetKey(buildsettings::PayloadKeyHex);
        NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
    }

    // The host behind the bridge and the platform services started over it (PlatformController::Init
    // and whatever must come up with them before the scene).
    virtual void StartHost() = 0;

    static void ResetPlatform() {
        engine::host::HostTransport::Reset();
        AdController::Reset();
        AnalysisController::Reset();
        PlatformController::Reset();
    }

    // The server and the host answer on their own threads and frames run far faster than a loopback
    // exchange: a frame per millisecond of wall time, for at most `limitSeconds`.
    bool RunUntil(const std::function<bool()>& done, double limitSeconds = 20) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            rt.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Frames until no request the player waits for is under way (its answer has been handled).
    bool Answered() {
        rt.RunFrames(1);
        return RunUntil([this] { return !Shown("NetLoadingWindow"); });
    }
    bool Shown(const char* window) { return UIFrameWork::UIManager::Instance()->IsShowWindow(window); }
    // A minute of play on the server's clock. The server pays a pass only against a level started at
    // least its minimum time before, and takes a start within a minute of the last for its retry.
    void PlayOnServer() { server->now += 61000; }
    // The account's level started on the server, as the start button starts it, then played.
    bool StartOnServer() {
        bool done = false;
        NetManager::Instance()->CostStrength([&done] { done = true; }, [&done] { done = true; });
        bool ok = RunUntil([&] { return done && !Shown("NetLoadingWindow"); });
        PlayOnServer();
        return ok;
    }

    engine::Runtime rt;
    LogCapture log;
    std::unique_ptr<servertest::TestServer> server;
};
