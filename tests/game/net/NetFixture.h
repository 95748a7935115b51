// The game's network layer against the real reference server on a loopback port: an in-memory
// preference store, the shipped scene (for the network windows), the server's key as the payload
// key, and frames run until an exchange is over.
#pragma once

#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "game/foundation/Dbg.h"
#include "game/net/HttpUtils.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/screens/NetErrorWindow.h"
#include "game/screens/NetLoadingWindow.h"
#include "game/ui/SceneWindows.h"
#include "game/ui/UIManager.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/LogCapture.h"
#include "trayfall/BuildSettings.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A small server that answers every POST with a fixed status and body and keeps what it was sent,
// deciphered (for answers the reference server never gives).
class CannedServer {
public:
    explicit CannedServer(int status, std::string body, int port = 0) : status_(status), body_(std::move(body)) {
        http_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                auto plain = req.body.empty() ? std::optional<std::string>() : HttpUtils::Decrypt(req.body);
                received_.push_back({req.path, plain.value_or(req.body)});
                ++hits;
            }
            res.status = status_;
            res.set_content(body_, "application/json");
        });
        http_.set_keep_alive_timeout(1); // its end waits for idle connections that long
        port_ = port ? (http_.bind_to_port("127.0.0.1", port) ? port : -1) : http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CannedServer() {
        http_.stop();
        thread_.join();
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    // (path, deciphered body) of each request so far.
    std::vector<std::pair<std::string, std::string>> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::atomic<int> hits{0};

private:
    int status_;
    std::string body_;
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> received_;
};

struct NetFixture : ::testing::Test {
    engine::Runtime rt;
    LogCapture log;
    std::unique_ptr<servertest::TestServer> server;
    std::shared_ptr<engine::host::ScriptedHost> host;

    void SetUp() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        engine::PlayerPrefs::UseInMemory();
        UserInfo::Reset();
        ResetPlatform();
        // A host that reports the app version and the device locale, as the phone would.
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        host->SetResult("getVersionName", std::string("0.1.0"));
        host->SetResult("getLanguageAndCountry", std::string("en_US"));
        PlatformController::Init();
        engine::Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        engine::Screen::SetSize(540, 960);
        auto scene = engine::Resources::Load<engine::PrefabAsset>("Scenes/Game");
        ASSERT_TRUE(scene);
        scene->Instantiate();
        server = std::make_unique<servertest::TestServer>("sqlite", 4);
        HttpUtils::SetKey(server->KeyHex());
        NetManager::GameUrl::Build(server->Origin(), server->Origin());
        rt.RunFrames(1);
    }
    static void ResetPlatform() {
        engine::host::HostTransport::Reset();
        AdController::Reset();
        AnalysisController::Reset();
        PlatformController::Reset();
    }
    void TearDown() override {
        ResetPlatform();
        NetErrorWindow::OnConfirm = nullptr;
        HttpUtils::SetKey(buildsettings::PayloadKeyHex);
        NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
    }
    // Frames run far faster than a loopback exchange: a frame per millisecond of wall time.
    bool RunUntil(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            rt.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool Shown(const char* window) { return UIFrameWork::UIManager::Instance()->IsShowWindow(window); }
};
