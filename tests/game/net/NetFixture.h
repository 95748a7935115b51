// The game's network layer against the real reference server on a loopback port: the shipped scene
// (for the network windows), a scripted host that reports the app version and the device locale, and
// a small canned server for answers the reference server never gives.
#pragma once

#include "engine/host/ScriptedHost.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"
#include "game/screens/NetLoadingWindow.h"
#include "game/ui/SceneWindows.h"
#include "tests/game/GameServerFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
            {
                std::lock_guard lock(mutex_);
                for (auto& [name, value] : headers_) res.set_header(name, value);
            }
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
    // A header every later answer carries.
    void SetHeader(std::string name, std::string value) {
        std::lock_guard lock(mutex_);
        headers_.emplace_back(std::move(name), std::move(value));
    }
    std::atomic<int> hits{0};

private:
    std::vector<std::pair<std::string, std::string>> headers_;
    int status_;
    std::string body_;
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> received_;
};

struct NetFixture : GameServerFixture {
    std::shared_ptr<engine::host::ScriptedHost> host;

    void SetUp() override {
        GameServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        rt.RunFrames(1);
    }
    // A host that reports the app version and the device locale, as the phone would.
    void StartHost() override {
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        host->SetResult("getVersionName", std::string("0.1.0"));
        host->SetResult("getLanguageAndCountry", std::string("en_US"));
        PlatformController::Init();
    }
};

// The server client's operations called by a test: the manager, and callbacks that count.
struct NetCallsFixture : NetFixture {
    NetManager* net = nullptr;
    int successes = 0, errors = 0;
    NetManager::Action onSuccess = [this] { ++successes; };
    NetManager::Action onError = [this] { ++errors; };
    void SetUp() override {
        NetFixture::SetUp();
        net = NetManager::Instance();
    }
    // Registers a new account on the server the URLs point at.
    void SignIn() {
        net->Regist(onSuccess, onError);
        ASSERT_TRUE(Answered());
        ASSERT_EQ(successes, 1);
    }
};
