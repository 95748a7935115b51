// The game from its boot to the main screen, headless, against the real reference server on a
// loopback port: the shipped scene and bundles, the boot object, a scripted host behind the bridge
// (the test decides when the install attribution and the ads' rewards arrive), and a preference
// store in a real SQLite file. The server can be stopped and started again on the same port with
// the same database, as a server that goes away and comes back; a new run of the game keeps the
// save and the server.
#pragma once

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "game/flow/GameController.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/Dbg.h"
#include "game/localization/LanguageData.h"
#include "game/net/HttpUtils.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"
#include "game/screens/LoadingWindow.h"
#include "game/screens/MainWindow.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/SceneWindows.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"
#include "server/lib/GameServer.h"
#include "tests/support/LogCapture.h"
#include "trayfall/BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <thread>

// The reference server on a fixed loopback port after its first start, its database a SQLite file.
class RestartableServer {
public:
    explicit RestartableServer(const std::filesystem::path& folder)
        : database_((folder / "server.db").string()),
          keyHex_(engine::crypto::HexEncode(engine::crypto::RandomBytes(32))) {
        Start();
    }
    ~RestartableServer() { Stop(); }

    void Start() {
        server::ServerOptions o;
        o.host = "127.0.0.1";
        o.port = port_;
        o.database = database_;
        o.payloadKeyHex = keyHex_;
        o.workers = 4;
        o.keepAliveSeconds = 1;
        o.service.clock = [this] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + playedMs_.load();
        };
        o.accessLog = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line);
        };
        std::string error;
        // The port of a server just stopped may take a moment to be free again.
        for (int attempt = 0; attempt < 200 && !server_; ++attempt) {
            server_ = server::GameServer::Create(o, &error);
            if (!server_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!server_)
            throw std::runtime_error("the reference server does not start: " + error);
        server_->Start();
        port_ = server_->Port();
    }
    void Stop() { server_.reset(); }
    bool Running() const { return static_cast<bool>(server_); }

    // A minute of play on the server's clock (the wall clock, moved on): the server pays a pass only
    // against a level started at least its minimum time before, and takes a start within a minute of
    // the last for its retry.
    void PlayOnServer() { playedMs_ += 61000; }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& KeyHex() const { return keyHex_; }
    server::Database& Db() { return server_->Db(); }

    // Requests to `path` seen so far; with `atLeast`, waits (up to 5 s) for that many, since the
    // server writes its line after the answer has gone out.
    int Requests(const std::string& path, int atLeast = 0) {
        for (int i = 0;; ++i) {
            int n = 0;
            {
                std::lock_guard lock(mutex_);
                for (const auto& line : log_)
                    if (line.find(" " + path + " ") != std::string::npos)
                        ++n;
            }
            if (n >= atLeast || i >= 500)
                return n;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::string database_;
    std::string keyHex_;
    int port_ = 0;
    std::atomic<int64_t> playedMs_{0};
    std::unique_ptr<server::GameServer> server_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "trayfall-home-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder = pattern;
        server = std::make_unique<RestartableServer>(folder);
        HttpUtils::SetKey(server->KeyHex());
        NetManager::GameUrl::Build(server->Origin(), server->Origin());
        engine::Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        engine::Screen::SetSize(540, 960);
    }

    void TearDown() override {
        EndRun();
        server.reset();
        HttpUtils::SetKey(buildsettings::PayloadKeyHex);
        NetManager::GameUrl::Build(buildsettings::ServerOrigin, buildsettings::TimeServiceOrigin);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The device locale the host reports at the next start.
    std::string locale = "en_US";

    // A new start of the game on the same save: fresh run-time state, the scene, the boot object.
    void StartRun() {
        EndRun();
        rt = std::make_unique<engine::Runtime>();
        ResetStatics();
        ASSERT_TRUE(engine::PlayerPrefs::Open(folder));
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        host->SetResult("getVersionName", std::string("0.1.0"));
        host->SetResult("getLanguageAndCountry", locale);
        host->SetResult("isRewardedAdReady", true);
        progress.clear();
        LoadingWindow::onProgress = [this](const std::string& what) { progress.push_back(what); };
        auto scene = engine::Resources::Load<engine::PrefabAsset>("Scenes/Game");
        ASSERT_TRUE(scene);
        scene->Instantiate();
        GameEntry::Instance();
        rt->RunFrames(1);
        ASSERT_TRUE(GameEntry::Instance()->Booted());
        // The shipped game silences its log at boot; the tests read it.
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    }

    void EndRun() {
        if (!rt)
            return;
        ResetStatics();
        rt.reset();
        host.reset();
        engine::PlayerPrefs::Close();
    }

    static void ResetStatics() {
        engine::host::HostTransport::Reset();
        AdController::Reset();
        AnalysisController::Reset();
        PlatformController::Reset();
        UserInfo::Reset();
        LanguageData::Reset();
        NetErrorWindow::OnConfirm = nullptr;
        LoadingWindow::onProgress = nullptr;
        ButtonExtension::onClickSoundAction = nullptr;
        ButtonExtension::onClickVibratorAction = nullptr;
        GameEntry::buildInfo = {};
        engine::Time::SetTimeScale(1);
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    }

    // The host reports the install attribution (delivered at the next frame).
    void SendAttribution(int userType = 1) {
        engine::host::ScriptedHost::Send(CrossPlatform::CrossAndroid::ObjectName, "OnAppsFlyerReturnStatus",
                                         std::to_string(userType));
    }
    void SendHostCallback(const std::string& method, const std::string& argument = "") {
        engine::host::ScriptedHost::Send(CrossPlatform::CrossAndroid::ObjectName, method, argument);
    }

    // Frames of 1/60 s until `done`; a loopback exchange takes wall time, so each frame also lets a
    // millisecond pass. False after 30 s of game time or 20 s of wall time.
    bool RunUntil(const std::function<bool()>& done, double gameSeconds = 30) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        double end = rt->Time().unscaledTime + gameSeconds;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until || rt->Time().unscaledTime > end)
                return done();
            rt->RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    UIFrameWork::UIManager* UI() { return UIFrameWork::UIManager::Instance(); }
    bool Shown(const std::string& window) { return UI()->IsShowWindow(window); }
    // Fully shown: its opening animation has ended.
    bool Settled(const std::string& window) {
        auto* w = UI()->GetWindow(window);
        return w && w->DisplayState() == UIFrameWork::DisplayState::Show;
    }
    // Fully closed (or never opened): a closing animation blocks touches until it ends.
    bool Closed(const std::string& window) {
        auto* w = UI()->GetWindow(window);
        return w && (w->DisplayState() == UIFrameWork::DisplayState::Hide ||
                     w->DisplayState() == UIFrameWork::DisplayState::Null);
    }
    template <class W> W* Window(const std::string& name) { return UI()->GetWindow<W>(name); }

    // From the first start to the main screen: the bar fills while the device registers.
    void ToMainScreen() {
        StartRun();
        SendAttribution();
        ASSERT_TRUE(RunUntil([&] { return Settled("MainWindow"); }));
        main = Window<MainWindow>("MainWindow");
        ASSERT_TRUE(main);
        rt->RunFrames(1);
    }

    // A tap at the centre of `node` as the player's finger would make it.
    void Tap(engine::Node& node) {
        auto c = static_cast<engine::RectTransform&>(node.GetTransform()).GetWorldCorners();
        engine::Vector2 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
        rt->InjectPointerDown(centre);
        rt->RunFrames(1);
        rt->InjectPointerUp(centre);
        rt->RunFrames(1);
    }
    void Tap(engine::Button* button) {
        ASSERT_TRUE(button);
        Tap(button->GetNode());
    }

    // Runs until no request the player waits for is under way and its window has gone.
    bool Answered() {
        rt->RunFrames(1);
        return RunUntil([&] { return Closed("NetLoadingWindow"); });
    }

    // Keys of the tips on screen.
    std::vector<std::string> ShownTips() {
        std::vector<std::string> keys;
        Tips* tipTemplate = UITipsManager::Instance()->tipTemplate.Get();
        engine::Node* column = tipTemplate->GetNode().Parent();
        for (size_t i = 0; i < column->ChildCount(); ++i) {
            engine::Node* n = column->Child(i);
            auto* tip = n->GetComponent<Tips>();
            if (n->ActiveSelf() && tip && tip != tipTemplate)
                keys.push_back(tip->localizationText->Key());
        }
        return keys;
    }

    std::vector<std::string> LoggedEvents() const {
        std::vector<std::string> out;
        for (const auto& c : host->Calls())
            if (c.method == "logEvent")
                out.push_back(engine::host::ToText(c.args[0]));
        return out;
    }
    int Count(const std::vector<std::string>& lines, const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    std::filesystem::path folder;
    std::unique_ptr<RestartableServer> server;
    std::unique_ptr<engine::Runtime> rt;
    std::shared_ptr<engine::host::ScriptedHost> host;
    LogCapture log;
    std::vector<std::string> progress;
    MainWindow* main = nullptr;
};
