// The reward windows as the game runs them: the shipped scene and window bundle, the real reference
// server on a loopback port, and the desktop host for the rewarded videos (short ones, on its own
// thread, as on a phone).
#pragma once

#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/persistence/PlayerData.h"
#include "game/ui/SceneWindows.h"
#include "game/ui/Tips.h"
#include "game/ui/UITipsManager.h"
#include "game/ui/WindowParameter.h"
#include "host/DesktopHost.h"
#include "tests/game/GameServerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// The player's stored props and coins, read when made.
struct Props {
    int remind = PlayerData::RemindCount().Value();
    int freeze = PlayerData::FreezeCount().Value();
    int coins = PlayerData::CoinCount().Value();
    bool operator==(const Props&) const = default;
};

class RewardsTest : public GameServerFixture {
protected:
    // The device's locale and the length of a video for the next SetUp; a fixture of its own may
    // change them before calling this SetUp.
    std::string locale = "en_US";
    double adSeconds = 0.02;

    void SetUp() override {
        GameServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        AssetBundleManager::Instance()->Load();
        ASSERT_TRUE(rt.RunUntil([] { return AssetBundleManager::Instance()->IsInited(); }, 10));
    }

    void StartHost() override {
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
    }

    void TearDown() override {
        if (desktop)
            desktop->Shutdown();
        GameServerFixture::TearDown();
        LanguageData::Reset();
        engine::Time::SetTimeScale(1);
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

    std::shared_ptr<host::DesktopHost> desktop;
};
