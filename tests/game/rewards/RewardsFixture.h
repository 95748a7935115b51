// The reward windows as the game runs them: the shipped scene and window bundle, the real reference
// server on a loopback port, and the desktop host for the rewarded videos (short ones, on its own
// thread, as on a phone). Frames run until the server or the host has answered.
#pragma once

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/Text.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/net/HttpUtils.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"
#include "game/ui/SceneWindows.h"
#include "game/ui/Tips.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"
#include "game/ui/WindowParameter.h"
#include "host/DesktopHost.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/LogCapture.h"
#include "trayfall/BuildSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The player's stored props and coins, read when made.
struct Props {
    int remind = PlayerData::RemindCount().Value();
    int freeze = PlayerData::FreezeCount().Value();
    int coins = PlayerData::CoinCount().Value();
    bool operator==(const Props&) const = default;
};

class RewardsTest : public ::testing::Test {
protected:
    // The device's locale for the next SetUp; a test may change it before calling Start itself.
    std::string locale = "en_US";
    double adSeconds = 0.02;

    void SetUp() override { Start(); }

    void Start() {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        engine::PlayerPrefs::UseInMemory();
        UserInfo::Reset();
        ResetPlatform();
        LanguageData::Reset();
        host::DesktopHostOptions options;
        options.lang = locale;
        options.versionName = "0.1.0";
        options.adSeconds = adSeconds;
        options.adLoadSeconds = 0;
        options.attributionDelay = 0;
        options.signInSeconds = 0;
        desktop = host::DesktopHost::Create(options);
        PlatformController::Init();
        LanguageData::ApplyTextLanguage();
        engine::Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        engine::Screen::SetSize(540, 960);
        auto scene = engine::Resources::Load<engine::PrefabAsset>("Scenes/Game");
        ASSERT_TRUE(scene);
        scene->Instantiate();
        server = std::make_unique<servertest::TestServer>("sqlite", 4);
        HttpUtils::SetKey(server->KeyHex());
        NetManager::GameUrl::Build(server->Origin(), server->Origin());
        AssetBundleManager::Instance()->Load();
        ASSERT_TRUE(rt.RunUntil([] { return AssetBundleManager::Instance()->IsInited(); }, 10));
    }

    void TearDown() override {
        if (desktop)
            desktop->Shutdown();
        ResetPlatform();
        LanguageData::Reset();
        NetErrorWindow::OnConfirm = nullptr;
        HttpUtils::SetKey(buildsettings::PayloadKeyHex);
        NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
        engine::Time::SetTimeScale(1);
    }

    static void ResetPlatform() {
        engine::host::HostTransport::Reset();
        AdController::Reset();
        AnalysisController::Reset();
        PlatformController::Reset();
    }

    // The server and the host answer on their own threads: a frame per millisecond of wall time.
    bool RunUntil(const std::function<bool()>& done, double limitSeconds = 20) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (!done() && std::chrono::steady_clock::now() < until) {
            rt.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Frames until no request the player waits for is under way.
    bool Answered() {
        rt.RunFrames(1);
        return RunUntil([this] { return !Shown("NetLoadingWindow"); });
    }

    // A new account on the server, signed in as the loading screen would.
    void SignIn() {
        bool done = false;
        NetManager::Instance()->Regist([&done] { done = true; }, nullptr);
        ASSERT_TRUE(RunUntil([&done] { return done; }));
    }
    int64_t AccountId() {
        return std::stoll(UserInfo::UserId());
    }
    // Books cash on the server's ledger, as level rewards would have, and signs in again to see it.
    void GiveServerCash(int cents) {
        server->Db().Transaction([&](server::DbConnection& c) {
            c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, reward_id, at_ms) VALUES (?, 'usd', ?, "
                   "'test', NULL, ?)",
                   {AccountId(), int64_t{cents}, server->now.load()});
        });
        bool done = false;
        NetManager::Instance()->Login([&done] { done = true; }, nullptr);
        ASSERT_TRUE(RunUntil([&done] { return done; }));
    }
    int64_t Count(const std::string& sql) {
        int64_t n = 0;
        server->Db().Transaction([&](server::DbConnection& c) { n = server::AsInt(c.Query(sql).at(0).at(0)); });
        return n;
    }

    bool AdReady() {
        return RunUntil([] { return AdController::IsRewardedAdReady(); });
    }

    template <class T> T* Open(const std::string& name, std::optional<UIFrameWork::WindowParameter> parameter = {}) {
        auto* ui = UIFrameWork::UIManager::Instance();
        if (parameter)
            ui->ShowWindow(name, *parameter);
        else
            ui->ShowWindow(name);
        rt.RunFrames(2);
        return ui->GetWindow<T>(name);
    }
    bool Shown(const char* window) { return UIFrameWork::UIManager::Instance()->IsShowWindow(window); }

    // The keys of the tips on screen now.
    std::vector<std::string> TipKeys() {
        std::vector<std::string> keys;
        engine::Node* column = UITipsManager::Instance()->tipTemplate->GetNode().Parent();
        for (size_t i = 0; i < column->ChildCount(); ++i) {
            engine::Node* n = column->Child(i);
            auto* tip = n->GetComponent<Tips>();
            if (tip && n->ActiveSelf() && tip->localizationText)
                keys.push_back(tip->localizationText->Key());
        }
        return keys;
    }
    bool TipShown(const std::string& key) {
        auto keys = TipKeys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    static std::string TextOf(engine::Node* node) {
        auto* t = node ? node->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : std::string("<no text>");
    }

    engine::Runtime rt;
    LogCapture log;
    std::unique_ptr<servertest::TestServer> server;
    std::shared_ptr<host::DesktopHost> desktop;
};
