// The loading screen end to end: the boot opens it, it signs in against the real reference server
// (registering once the host's install attribution has arrived, or logging in with the stored
// token), opens the bundles, fills its bar in 5 s and gives way to the main screen once.
#include "tests/game/screens/HomeFixture.h"

#include "engine/ui/Text.h"
#include "game/localization/LocalizationText.h"
#include "game/screens/NetErrorWindow.h"
#include "game/tables/TextKeys.h"

#include <gmock/gmock.h>

#include <algorithm>

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Reads the first row only, so the table must already hold an account: call it once sign-in is
// done. It suits tests with one device, as each test gets a new database.
int AccountInstallType(server::Database& db) {
    int type = 0;
    db.Transaction([&](server::DbConnection& c) {
        type = static_cast<int>(server::AsInt(c.Query("SELECT install_type FROM accounts").at(0).at(0)));
    });
    return type;
}

} // namespace

TEST_F(HomeTest, AFirstRunRegistersOnlyAfterTheAttributionAndTheNextRunLogsInWithItsToken) {
    StartRun();
    LoadingWindow* loading = Window<LoadingWindow>("LoadingWindow");
    ASSERT_TRUE(loading);
    // A non-zero server time proves the client has reached the server, so the zero registration
    // count below cannot come from a boot that has not got that far.
    ASSERT_TRUE(RunUntil([] { return UserInfo::Ts() != 0; })) << "the boot asks the server time";
    // Two seconds stay well inside the 15 s wait limit, after which the device would register
    // without an attribution.
    rt->RunFor(2);
    EXPECT_TRUE(loading->IsWaiting());
    EXPECT_TRUE(Shown("NetLoadingWindow")) << "the wait covers the screen";
    EXPECT_EQ(server->Requests("/orb/register"), 0) << "a new device waits for the attribution";
    EXPECT_TRUE(UserInfo::UserToken().empty());

    SendAttribution(3);
    ASSERT_TRUE(RunUntil([&] { return loading->logined; }));
    EXPECT_EQ(server->Requests("/orb/register", 1), 1);
    EXPECT_EQ(AccountInstallType(server->Db()), 3) << "registration reports the attribution";
    // A copy, because the next StartRun resets UserInfo before the two tokens are compared.
    std::string token = UserInfo::UserToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(UserInfo::UserId(), "1");
    ASSERT_TRUE(RunUntil([&] { return Settled("MainWindow"); }));
    EXPECT_FALSE(Shown("LoadingWindow"));
    EXPECT_FALSE(Shown("NetLoadingWindow"));
    EXPECT_THAT(progress, Contains("waiting for the install attribution"));
    EXPECT_THAT(progress, Contains("registering (install attribution 3)"));

    // The next start: the stored token logs in; no attribution is needed and none comes.
    StartRun();
    // StartRun has ended the first run, so `loading` must not be used from here on. It also
    // cleared `progress`, so the checks below see this run's steps alone.
    ASSERT_TRUE(RunUntil([&] { return Settled("MainWindow"); }));
    EXPECT_EQ(server->Requests("/orb/login", 1), 1);
    // The server and its log outlive the run, so this total covers both starts.
    EXPECT_EQ(server->Requests("/orb/register"), 1) << "the device registers once";
    EXPECT_EQ(UserInfo::UserToken(), token);
    EXPECT_EQ(UserInfo::Strength, 5);
    EXPECT_FALSE(AnalysisController::Received);
    EXPECT_THAT(progress, Contains("logging in with the stored token"));
    EXPECT_THAT(progress, ::testing::Not(Contains("waiting for the install attribution")));
}

// The expected time is the later of the 5 s bar and the attribution: 0.5 gives 5.0, 8.0 gives 8.0.
// An attribution time must stay below the 15 s wait limit, or registration would go ahead without
// it.
struct BarCase {
    const char* name;
    double attributionAt; // seconds after the boot
    double mainScreenAt;  // the earliest the main screen may open
    friend void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }
};

class LoadingBarTest : public HomeTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(LoadingBarTest, TheMainScreenOpensOnceWhenTheBarIsFullTheBundlesOpenAndThePlayerSignedIn) {
    const BarCase& c = GetParam();
    StartRun();
    LoadingWindow* loading = Window<LoadingWindow>("LoadingWindow");
    double start = rt->Time().unscaledTime;
    ASSERT_TRUE(RunUntil([&] { return rt->Time().unscaledTime - start >= c.attributionAt; }));
    SendAttribution();
    double opened = -1, signedIn = -1;
    ASSERT_TRUE(RunUntil([&] {
        if (signedIn < 0 && loading->logined)
            signedIn = rt->Time().unscaledTime - start;
        if (opened < 0 && Shown("MainWindow"))
            opened = rt->Time().unscaledTime - start;
        if (opened < 0 && loading->loaded) {
            EXPECT_EQ(loading->progress->text, "100%") << "a full bar waits at 100%";
        }
        return opened >= 0;
    }));
    EXPECT_GE(opened, c.mainScreenAt);
    // The sign-in's answer comes when the loopback exchange is done (slower under a sanitizer or a
    // loaded machine): the screen opens within a few frames of the later of the bar and the answer.
    EXPECT_LE(opened, std::max(c.mainScreenAt, signedIn) + 0.25) << "it opens as soon as the last of the three is done";
    EXPECT_TRUE(loading->loaded && loading->logined && loading->isLoadedAssetBundle);
    rt->RunFor(2);
    EXPECT_EQ(Count(progress, "main screen opened"), 1) << "Completed runs once";
    EXPECT_EQ(loading->DisplayState(), UIFrameWork::DisplayState::Hide);
}

INSTANTIATE_TEST_SUITE_P(, LoadingBarTest,
                         ::testing::Values(BarCase{"QuickSignInWaitsForTheBar", 0.5, 5.0},
                                           BarCase{"SlowSignInKeepsTheFullBar", 8.0, 8.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeTest, AFailedSignInOffersTheRetryWhichSucceedsOnceTheServerIsBack) {
    StartRun();
    LoadingWindow* loading = Window<LoadingWindow>("LoadingWindow");
    // The boot's time request must be answered before the server stops, so that the failure
    // belongs to the sign-in.
    ASSERT_TRUE(RunUntil([] { return UserInfo::Ts() != 0; }));
    server->Stop();
    SendAttribution();
    ASSERT_TRUE(RunUntil([&] { return Settled("NetErrorWindow"); }));
    EXPECT_FALSE(loading->logined);
    EXPECT_TRUE(UserInfo::UserToken().empty()) << "a failure changes nothing";
    // Six seconds outlast the 5 s bar, leaving the sign-in as what holds the screen back.
    rt->RunFor(6);
    EXPECT_TRUE(loading->loaded);
    EXPECT_TRUE(Shown("LoadingWindow")) << "the screen stays, its bar full, until the player retries";
    EXPECT_FALSE(Shown("MainWindow"));

    server->Start();
    auto* error = Window<NetErrorWindow>("NetErrorWindow");
    Tap(error->btnRetry.Get());
    ASSERT_TRUE(RunUntil([&] { return Settled("MainWindow"); }));
    EXPECT_EQ(UserInfo::UserToken().size(), 32u);
    EXPECT_FALSE(Shown("NetErrorWindow"));
}

TEST_F(HomeTest, WithoutAnAttributionANewDeviceRegistersAfterTheWaitLimitAsAnOrganicInstall) {
    StartRun();
    LoadingWindow* loading = Window<LoadingWindow>("LoadingWindow");
    ASSERT_TRUE(RunUntil([] { return UserInfo::Ts() != 0; }));
    double start = rt->Time().unscaledTime;
    // The 20 s of game time leave room for the 15 s wait and the registration after it.
    ASSERT_TRUE(RunUntil([&] { return loading->logined; }, 20));
    // The wait may begin slightly before `start` is read, hence the 0.1 s allowance: with a limit
    // of 15, 14.9 passes.
    EXPECT_GE(rt->Time().unscaledTime - start, loading->attributionWaitLimit - 0.1);
    EXPECT_EQ(AccountInstallType(server->Db()), 1);
    // SendAttribution also reports 1 by default, so the stored type alone would not show that the
    // limit was reached; this line does.
    EXPECT_TRUE(log.HasInfo("no install attribution after 15 s; registering without it"));
}

TEST_F(HomeTest, ClosingTheScreenDuringItsWaitTakesTheNetworkLoadingWindowAlong) {
    StartRun();
    rt->RunFrames(2);
    ASSERT_TRUE(Shown("NetLoadingWindow"));
    UI()->HideWindow("LoadingWindow");
    ASSERT_TRUE(RunUntil([&] { return !Shown("LoadingWindow") && !Shown("NetLoadingWindow"); }, 2));
    SendAttribution();
    // With the attribution sent and more than the bar's 5 s gone, an open loading screen would
    // have had time to finish.
    rt->RunFor(6);
    EXPECT_FALSE(Shown("MainWindow")) << "a closed loading screen opens nothing";
}

TEST_F(HomeTest, AServerThatNeverAnswersIsToldAfterTenSecondsAndTheScreenGoesOnOnceItIsBack) {
    for (const char* language : {"en_US", "ko_KR", "ja_JP", "zh_CN", "zh_TW", "ru_RU"}) {
        server->Stop();
        locale = language;
        StartRun();
        LoadingWindow* loading = Window<LoadingWindow>("LoadingWindow");
        ASSERT_TRUE(loading);
        rt->RunFor(9);
        EXPECT_FALSE(Shown("NetErrorWindow")) << language << ": not before 10 s";
        EXPECT_TRUE(Shown("NetLoadingWindow")) << language;
        ASSERT_TRUE(RunUntil([&] { return Settled("NetErrorWindow"); }, 3)) << language;
        EXPECT_EQ(NetErrorWindow::message, NetErrorWindow::Message::NoServer) << language;
        auto* error = Window<NetErrorWindow>("NetErrorWindow");
        ASSERT_TRUE(error && error->txtMessage) << language;
        std::string shown = error->txtMessage->text->text;
        EXPECT_EQ(shown, LanguageData::GetLocalization(TextKeys::NoServer)) << language;
        EXPECT_NE(shown, TextKeys::NoServer) << language << ": a text of the language, not the key";
        EXPECT_TRUE(log.HasError("LoadingWindow::ServerWatchCo(): no server time after 10 s; the player is told"));

        // The back-off goes on behind the window: once the server is back the screen signs in.
        server->Start();
        SendAttribution();
        ASSERT_TRUE(RunUntil([&] { return Settled("MainWindow"); }, 60)) << language;
        EXPECT_FALSE(Shown("NetErrorWindow")) << language << ": the window goes when the server answers";
        EndRun();
    }
}

TEST_F(HomeTest, TheNoServerWindowsRetryAsksTheTimeAtOnce) {
    server->Stop();
    StartRun();
    ASSERT_TRUE(RunUntil([&] { return Settled("NetErrorWindow"); }, 12));
    server->Start();
    Tap(Window<NetErrorWindow>("NetErrorWindow")->btnRetry.Get());
    ASSERT_TRUE(RunUntil([] { return UserInfo::Ts() != 0; }, 1)) << "not after the back-off's next wait";
}
