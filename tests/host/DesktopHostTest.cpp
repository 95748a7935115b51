/*
 * Drives a desktop host through the message contract the game uses, and checks what comes back on
 * three sides: callbacks delivered to the game, calls made on a presenter, and files in a data
 * directory. The fixture prepares options and a cleared platform state; tests change the options
 * before the host is created from them. Some tests put a recorder in the place of the game's
 * bridge and send raw contract calls, while others go through the game's own controllers after
 * PlatformController::Init. Callbacks arrive with some delay, so a test runs frames until the one
 * it expects has been seen.
 */
#include "host/DesktopHost.h"
#include "app/HostOptions.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostContract.h"
#include "engine/host/HostTransport.h"
#include "engine/host/MessageTarget.h"
#include "engine/io/Prefs.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

using engine::host::HostError;
using engine::host::HostTransport;
namespace fs = std::filesystem;

namespace {

// The host works on real time on its own thread: run frames until its callbacks have arrived. The
// limit only ends a broken test; nothing here measures time.
bool RunUntilDelivered(engine::Runtime& rt, const std::function<bool()>& done, double limitSeconds = 20) {
    // A steady clock keeps the deadline unaffected by changes of the system time.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        // Checked only after done() has said no, so a condition that already holds succeeds
        // whatever the limit. On a timeout the false goes to the caller's ASSERT_TRUE, which ends
        // the test.
        if (std::chrono::steady_clock::now() > end)
            return false;
        rt.RunFrames(1);
        // The pause gives the host's thread time to work; without it the loop would race through
        // frames at full speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Stands where the game's bridge would: records every callback as "method:argument".
class CallbackRecorder : public engine::Component, public engine::host::MessageTarget {
public:
    bool ReceiveMessage(std::string_view method, const std::string& argument) override {
        // The colon is written even for an empty argument, so such a callback has to be expected
        // as "OnRewardedAdDisplay:".
        received.push_back(std::string(method) + ":" + argument);
        return true;
    }
    // The callbacks whose method names contain one of `parts`, in arrival order.
    std::vector<std::string> Of(std::initializer_list<std::string_view> parts) const {
        std::vector<std::string> out;
        for (const auto& r : received)
            for (auto p : parts)
                if (r.find(p) != std::string::npos) {
                    out.push_back(r);
                    // One match is enough: an entry that contains two of the parts is still listed
                    // once.
                    break;
                }
        return out;
    }
    // Compares the whole entry, argument included: "OnRewardedAdLoadState:true" is not found while
    // only the false one has arrived.
    bool Has(const std::string& entry) const {
        return std::find(received.begin(), received.end(), entry) != received.end();
    }
    // Tests clear this between phases, so that a later wait is not met by a callback from an
    // earlier phase.
    std::vector<std::string> received;
};

// Writes each call down as one line of text, so that a test can compare the whole sequence of
// calls, their order included, in a single expectation.
class RecordingPresenter : public host::HostPresenter {
public:
    // The duration is left out of the record, so changing adSeconds does not change the expected
    // text. A closable ad reads "shown rewarded closable", one that is not reads "shown
    // interstitial".
    void AdOverlayShown(host::AdKind kind, double, bool closable) override {
        Add(std::string("shown ") + std::string(host::ToString(kind)) + (closable ? " closable" : ""));
    }
    void AdOverlayHidden(host::AdKind kind, bool completed) override {
        Add(std::string("hidden ") + std::string(host::ToString(kind)) + (completed ? " completed" : " early"));
    }
    void Shake(int64_t ms) override { Add("shake " + std::to_string(ms)); }
    void Add(std::string what) {
        seen.push_back(std::move(what));
        // The flag sticks: after one call from another thread it stays false, whatever follows.
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }
    std::vector<std::string> seen;
    // Taken when the presenter is built, which Start does on the thread that also runs the frames.
    std::thread::id mainThread = std::this_thread::get_id();
    bool onMainThread = true;
};

// These are reached through static calls, so what one test leaves in them would be seen by the
// next. The fixture clears them before and after each test.
void ResetPlatform() {
    HostTransport::Reset();
    AdController::Reset();
    AnalysisController::Reset();
    PlatformController::Reset();
}

class DesktopHostTest : public ::testing::Test {
protected:
    DesktopHostTest() {
        ResetPlatform();
        engine::PlayerPrefs::UseInMemory();
        engine::Log::SetConsoleEnabled(false);
        // The process id keeps test runs at the same time apart, and the test's name keeps the
        // tests of one run apart.
        dataDir = fs::temp_directory_path() / ("trayfall-host-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again; files left under the same name would upset tests that
        // count the lines written.
        fs::remove_all(dataDir);
        // Short or zero delays keep the tests quick. A test that has to act while an ad is up
        // raises adSeconds before the host starts.
        options.adSeconds = 0.05;
        options.adLoadSeconds = 0;
        options.attributionDelay = 0;
        options.signInSeconds = 0;
        options.lang = "en_US";
        options.versionName = "1.4.2";
        options.dataDir = dataDir.string();
    }
    ~DesktopHostTest() override {
        // Empty when a test released the host itself or started one without Start. Shutting down
        // comes before the platform state is cleared and the directory deleted.
        if (desktop)
            desktop->Shutdown();
        ResetPlatform();
        engine::Log::SetConsoleEnabled(true);
        fs::remove_all(dataDir);
    }
    void Start() {
        // The host is built from the options here, so a test has to finish setting them before it
        // calls Start.
        desktop = host::DesktopHost::Create(options);
        presenter = std::make_shared<RecordingPresenter>();
        desktop->AddPresenter(presenter);
    }
    // A stand-in for the game's bridge, for the host's raw callbacks.
    CallbackRecorder* Record() {
        // Attach is given the runtime and not the recorder, so the node and its component are
        // created first. The returned pointer is not the caller's to delete.
        auto* recorder = engine::Node::Create("CrossAndroidObject")->AddComponent<CallbackRecorder>();
        HostTransport::Attach(rt);
        return recorder;
    }
    std::vector<nlohmann::json> AnalyticsLines() const {
        std::vector<nlohmann::json> lines;
        // A file that does not exist gives an empty list, while a line that is not valid JSON
        // makes parse throw and so fails the test.
        std::ifstream in(dataDir / "analytics.jsonl");
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    // Declared first and therefore destroyed last, after the presenter and the host that were used
    // with it.
    engine::Runtime rt;
    fs::path dataDir;
    host::DesktopHostOptions options;
    std::shared_ptr<host::DesktopHost> desktop;
    std::shared_ptr<RecordingPresenter> presenter;
};

} // namespace

TEST_F(DesktopHostTest, DefinesEveryMethodOfTheContract) {
    Start();
    // Walks the contract's own list and not a copy of it, so a method added there without a
    // definition in the host fails here by name.
    for (std::string_view method : engine::host::Method::All)
        EXPECT_TRUE(desktop->Defines(std::string(method))) << method;
}

TEST_F(DesktopHostTest, ARewardedAdSendsItsCallbacksInOrder) {
    Start();
    auto* recorder = Record();
    // This call sets the ads loading; with adLoadSeconds at 0 the load state follows without a
    // further delay.
    engine::host::Call(*desktop, "kivoIsReady");
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnRewardedAdLoadState:true"); }));
    EXPECT_TRUE(engine::host::CallBool(*desktop, "isRewardedAdReady"));
    // Drops the load state of the first ad. Otherwise the wait after the show would be met at once
    // by that old entry.
    recorder->received.clear();

    engine::host::Call(*desktop, "showRewardedAd");
    EXPECT_FALSE(engine::host::CallBool(*desktop, "isRewardedAdReady")); // the ad is used up
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnRewardedAdLoadState:true"); }));
    // The reward comes before the hidden callback, whose true says the video was watched to its
    // end, and the next ad loads after that. "UserRewarded" is asked for separately because that
    // name does not contain "RewardedAd".
    EXPECT_EQ(recorder->Of({"RewardedAd", "UserRewarded"}),
              (std::vector<std::string>{"OnRewardedAdDisplay:", "OnRewardedAdComplete:", "OnUserRewarded:",
                                        "OnRewardedAdHidden:true", "OnRewardedAdLoadState:true"}));
    EXPECT_EQ(presenter->seen, (std::vector<std::string>{"shown rewarded closable", "hidden rewarded completed"}));
    EXPECT_TRUE(presenter->onMainThread);
}

TEST_F(DesktopHostTest, AnInterstitialShowsAndClosesAndCannotBeClosedEarly) {
    // Long enough that the ad has not ended by itself when CloseAd is called right after the show.
    options.adSeconds = 0.2;
    Start();
    auto* recorder = Record();
    engine::host::Call(*desktop, "kivoIsReady");
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnInterstitialAdLoadState:true"); }));
    recorder->received.clear();
    engine::host::Call(*desktop, "showInterstitialAd");
    // The refusal changes nothing: the ad runs out its 0.2 seconds and is reported to the
    // presenter as completed.
    EXPECT_FALSE(desktop->CloseAd());
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnInterstitialAdLoadState:true"); }));
    EXPECT_EQ(recorder->Of({"InterstitialAd"}),
              (std::vector<std::string>{
                  "OnInterstitialAdDisplay:", "OnInterstitialAdHidden:", "OnInterstitialAdLoadState:true"}));
    EXPECT_EQ(presenter->seen, (std::vector<std::string>{"shown interstitial", "hidden interstitial completed"}));
}

TEST_F(DesktopHostTest, ARewardedAdClosedEarlyGrantsNothing) {
    options.adSeconds = 1.0;
    options.signInSeconds = 1.2; // a sign-in started at the close answers after the ad's own end
    Start();
    PlatformController::Init();
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return AdController::IsRewardedAdReady(); }));

    int rewards = 0, stateChanges = 0;
    AdController::OnRewardAdStateChanged.Add([&] { ++stateChanges; });
    AdController::ShowRewardedAd([&] { ++rewards; }, "time_out");
    // The pause flag shows that the ad's display has reached the game, so the close below meets an
    // ad that is really up.
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return AdController::caseAdPauseApp; })); // on screen
    ASSERT_TRUE(desktop->CloseAd());
    // The first close has ended the ad, so there is nothing left for a second one.
    EXPECT_FALSE(desktop->CloseAd());

    bool signedIn = false;
    // The sign-in serves as a timer. The ad would have ended at most 1.0 seconds after the close
    // and the answer takes 1.2, so a reward still on its way would be counted before the checks
    // below.
    PlatformController::GameLogin([&] { signedIn = true; }, nullptr);
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return signedIn; }));
    EXPECT_EQ(rewards, 0);
    EXPECT_FALSE(AdController::IsRewardedAdPlaying());
    // Only a lower bound, so the test does not depend on how many other state changes were
    // reported in the meantime.
    EXPECT_GE(stateChanges, 1);
    EXPECT_EQ(presenter->seen, (std::vector<std::string>{"shown rewarded closable", "hidden rewarded early"}));
}

// While one full-screen ad is up, the host refuses to show another and says so with the hidden
// callback, so the game does not wait for an ad that never plays.
TEST_F(DesktopHostTest, AShowRefusedBehindAnotherAdIsAnsweredAsHidden) {
    options.adSeconds = 60; // the rewarded ad stays up until the test closes it
    Start();
    PlatformController::Init();
    ASSERT_TRUE(RunUntilDelivered(
        rt, [] { return AdController::IsRewardedAdReady() && AdController::IsInterstitialAdReady(); }));
    int interstitialsClosed = 0;
    AdController::ShowRewardedAd(nullptr, "time_out");
    AdController::ShowInterstitialAd([&] { ++interstitialsClosed; }, "game_start");
    // The game counts the interstitial as playing from its own request on, before the host has
    // answered. Only the hidden callback clears this, which is why a refusal must send one.
    EXPECT_TRUE(AdController::IsInterstitialAdPlaying());
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return interstitialsClosed == 1; }));
    EXPECT_FALSE(AdController::IsInterstitialAdPlaying());
    EXPECT_TRUE(AdController::IsRewardedAdPlaying()) << "answered while the rewarded ad is still up";
    ASSERT_TRUE(desktop->CloseAd());
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return !AdController::IsRewardedAdPlaying(); }));
    // The refused interstitial never reached the presenter: both entries belong to the rewarded
    // ad.
    EXPECT_EQ(presenter->seen, (std::vector<std::string>{"shown rewarded closable", "hidden rewarded early"}));
}

TEST_F(DesktopHostTest, WithoutFillNoAdIsEverReady) {
    options.ads = host::AdFill::None;
    Start();
    auto* recorder = Record();
    engine::host::Call(*desktop, "kivoIsReady");
    // The false state tells that the load has been tried and brought no ad, so the check below
    // does not merely run too early.
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnRewardedAdLoadState:false"); }));
    EXPECT_FALSE(engine::host::CallBool(*desktop, "isRewardedAdReady"));
    engine::host::Call(*desktop, "showRewardedAd");
    // Refused, and answered as a video that closed unwatched.
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnRewardedAdHidden:false"); }));
    EXPECT_FALSE(recorder->Has("OnRewardedAdDisplay:"));
    EXPECT_TRUE(presenter->seen.empty());
}

TEST_F(DesktopHostTest, AFlakyFillLoadsSomeAdsAndRetriesTheOthers) {
    options.ads = host::AdFill::Flaky;
    // The seed is fixed so that the test does not depend on chance from run to run, and a retry
    // delay of 0 lets a failed load be followed by the next without waiting.
    options.seed = 7;
    options.adRetrySeconds = 0;
    Start();
    auto* recorder = Record();
    engine::host::Call(*desktop, "kivoIsReady");
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnRewardedAdLoadState:true"); }));
    EXPECT_TRUE(engine::host::CallBool(*desktop, "isRewardedAdReady"));
}

TEST_F(DesktopHostTest, EveryAnalyticsEventIsOneJsonLine) {
    Start();
    PlatformController::Init();
    AnalysisController::TraceEvent("click_hint", "");
    AnalysisController::TraceEvent("ad_video", nlohmann::ordered_json{{"placement", "time_out"}});
    // Goes straight to the host, past the game's controller, so that text which is not JSON gets
    // there unchanged.
    engine::host::Call(*desktop, "logEvent", "odd", "{not json");

    // Read without running a frame first, so each event has to be in the file by the time its call
    // returns.
    auto lines = AnalyticsLines();
    ASSERT_EQ(lines.size(), 3u);
    // UTC with exactly three digits of milliseconds, as in "2025-01-01T09:00:00.000Z".
    std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (const auto& l : lines)
        EXPECT_TRUE(std::regex_match(l.at("time").get<std::string>(), iso)) << l.dump();
    EXPECT_EQ(lines[0].at("name"), "click_hint");
    // Empty parameter text is written as an empty object, not as an empty string.
    EXPECT_EQ(lines[0].at("parameters"), nlohmann::json::object());
    EXPECT_EQ(lines[1].at("name"), "ad_video");
    EXPECT_EQ(lines[1].at("parameters").at("placement"), "time_out");
    EXPECT_EQ(lines[2].at("parameters"), "{not json"); // kept as the text it was
    // The mask leaves only the read, write and execute bits to compare: 0600 for the file and 0700
    // for its directory, so other users can neither read the events nor list them.
    EXPECT_EQ(fs::status(dataDir / "analytics.jsonl").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dataDir).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DesktopHostTest, TheAttributionStatusArrivesAfterTheHandshake) {
    options.attributionStatus = 7;
    Start();
    PlatformController::Init();
    // UserType is worth reading only once this flag is set, because the status comes by callback
    // after Init has returned.
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return AnalysisController::Received; }));
    EXPECT_EQ(AnalysisController::UserType, 7);
}

TEST_F(DesktopHostTest, LocaleVersionAndSignInReachTheGame) {
    // Lower case and a hyphen on purpose: the game still has to get "ZH" and "TW" as separate
    // upper-case parts.
    options.lang = "zh-tw";
    Start();
    PlatformController::Init();
    EXPECT_EQ(PlatformController::Language(), "ZH");
    EXPECT_EQ(PlatformController::Country(), "TW");
    EXPECT_EQ(PlatformController::GetVersionName(), "1.4.2");

    EXPECT_FALSE(PlatformController::IsLogin());
    bool signedIn = false;
    PlatformController::GameLogin([&] { signedIn = true; }, nullptr);
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return signedIn; }));
    EXPECT_TRUE(PlatformController::IsLogin());
    // Only the beginning is compared; the test leaves the rest of the token open.
    EXPECT_TRUE(CrossPlatform::CrossAndroid::Instance()->IdToken().starts_with("desktop.desktop-player."));
}

TEST_F(DesktopHostTest, AStorePageTheGameOpensIsReportedNotOpened) {
    Start();
    PlatformController::Init();
    PlatformController::OpenURL("https://store.example/apps/trayfall");
    // The address is on the host's list as soon as the call returns, with no frames run in
    // between.
    EXPECT_EQ(desktop->OpenedUrls(), std::vector<std::string>{"https://store.example/apps/trayfall"});
}

TEST_F(DesktopHostTest, AFailingSignInReportsTheFailure) {
    options.signInSucceeds = false;
    Start();
    PlatformController::Init();
    bool failed = false;
    // No success callback is given, so the failure callback alone has to end the wait.
    PlatformController::GameLogin(nullptr, [&] { failed = true; });
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return failed; }));
    EXPECT_FALSE(PlatformController::IsLogin());
}

TEST_F(DesktopHostTest, AVibrationShakesTheWindowAndABadPatternIsRefused) {
    Start();
    PlatformController::Init();
    // A wait of 0 ms, then 25 ms of vibration; -1 means no repeat. The presenter gets only the 25.
    PlatformController::Vibrator(0, 25, -1);
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return !presenter->seen.empty(); }));
    EXPECT_EQ(presenter->seen, std::vector<std::string>{"shake 25"});
    try {
        // A pattern of two entries has the indexes 0 and 1, so 2 is the first one outside. The
        // refusal is thrown from the call itself; FAIL is reached only if the call returns.
        engine::host::Call(*desktop, "startVibrator", std::vector<int64_t>{0, 25}, 2);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "DesktopHost::startVibrator(): repeat index 2 is outside the pattern of 2");
    }
}

TEST_F(DesktopHostTest, ANativeAdIsShownWhereTheGamePlacesIt) {
    Start();
    auto* recorder = Record();
    engine::host::Call(*desktop, "initNativeAd", "{}");
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return recorder->Has("OnNativeAdLoaded:"); }));
    EXPECT_TRUE(engine::host::CallBool(*desktop, "isNativeAdReady"));
    // A negative x is accepted, so an ad may begin left of the origin. Showing and hiding take
    // effect within the call, with no frames run before the checks.
    engine::host::Call(*desktop, "showNativeAd", R"({"x":-10,"y":20,"width":300,"height":150,"adViewType":1})");
    EXPECT_TRUE(engine::host::CallBool(*desktop, "isNativeAdPlaying"));
    engine::host::Call(*desktop, "hideNativeAd");
    EXPECT_FALSE(engine::host::CallBool(*desktop, "isNativeAdPlaying"));
}

TEST_F(DesktopHostTest, TheAppPausesWhileAFullScreenAdIsOnScreen) {
    std::vector<bool> pauses;
    rt.AddPauseListener([&](bool paused) { pauses.push_back(paused); });
    // Uses StartDesktopHost in place of the fixture's Start, so `desktop` stays empty and the
    // destructor has nothing to shut down. The test does that itself at its end.
    auto run = StartDesktopHost(options, dataDir.string(), rt);
    PlatformController::Init();
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return AdController::IsRewardedAdReady(); }));
    AdController::ShowRewardedAd([] {}, "rotate_wheel");
    // Two entries make a full cycle: paused when the ad appears, resumed when it has gone.
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return pauses.size() == 2; }));
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(run->AnalyticsPath(), (dataDir / "analytics.jsonl").string());
    run->Shutdown();
}

TEST_F(DesktopHostTest, ReleasingTheHostWithdrawsItAndTheGameSeesNoAds) {
    Start();
    PlatformController::Init();
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return AdController::IsRewardedAdReady(); }));
    // A weak pointer does not keep the host alive, so it shows whether anything else still does
    // after the reset.
    std::weak_ptr<host::DesktopHost> gone = desktop;
    desktop.reset();
    presenter.reset();
    EXPECT_TRUE(gone.expired()); // the game's handle on the host does not keep it alive
    // A direct lookup throws once the host is gone, whereas the game's controller below answers a
    // plain false.
    EXPECT_THROW(HostTransport::GetStatic("sdk.SdkActivity", "activity"), HostError);
    EXPECT_FALSE(AdController::IsRewardedAdReady());
}

// On a clock of the game's (a run that races through frames), the host has no thread: its delays
// pass in frame time, and its jobs run when the owner asks, each at the frame it falls due.
TEST_F(DesktopHostTest, OnTheFrameClockTheDelaysPassInFrameTime) {
    options.clock = [this] { return rt.Time().unscaledTime; };
    options.attributionDelay = 2;
    options.adLoadSeconds = 1;
    options.adSeconds = 5;
    Start();
    auto* recorder = Record();
    auto runFor = [&](double seconds) {
        // The small allowance absorbs rounding in the sum of frame times; without it a total a
        // hair under one second would cost an extra frame.
        double end = rt.Time().unscaledTime + seconds - 1e-9;
        while (rt.Time().unscaledTime < end) {
            rt.RunFrames(1);
            // With no thread of its own the host does nothing between these calls, so they have to
            // follow each frame.
            desktop->RunDue();
        }
    };
    engine::host::Call(*desktop, "kivoIsReady");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rt.RunFrames(3);
    EXPECT_TRUE(recorder->Of({"AppsFlyer", "LoadState"}).empty()) << "wall time alone moves nothing";

    runFor(1.0);
    EXPECT_TRUE(recorder->Has("OnRewardedAdLoadState:true")) << "loaded after one second of frames";
    EXPECT_TRUE(recorder->Of({"AppsFlyer"}).empty());
    // Brings the frame time since the handshake to two seconds and the three frames from above,
    // just past the attribution delay of 2.
    runFor(1.0);
    EXPECT_EQ(recorder->Of({"AppsFlyer"}).size(), 1u) << "the attribution after two seconds of frames";

    recorder->received.clear();
    engine::host::Call(*desktop, "showRewardedAd");
    runFor(4.9);
    EXPECT_FALSE(recorder->Has("OnUserRewarded:")) << "the ad runs five seconds of frame time";
    // The two steps stand on either side of the five seconds: 4.9 is short of the end, and 5.1
    // leaves some frames after it for the reward to arrive.
    runFor(0.2);
    EXPECT_TRUE(recorder->Has("OnUserRewarded:"));
    EXPECT_EQ(presenter->seen, (std::vector<std::string>{"shown rewarded closable", "hidden rewarded completed"}));
}
