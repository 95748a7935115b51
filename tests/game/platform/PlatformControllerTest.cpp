/*
 * Checks the game-facing calls above the bridge: analytics events, the attribution status,
 * vibration, locale, version and sign-in. Each test scripts the host's answers, calls a controller
 * and then counts or reads the recorded host calls. The main point is what is remembered: the
 * locale is fetched once and the vibration switch is persisted, while the version is asked anew
 * each time.
 */
#include "PlatformFixture.h"

TEST_F(PlatformTest, AnalyticsEventsAreLoggedAndSentWithTheirJsonText) {
    StartWithHost();
    AnalysisController::TraceEvent("click_hint", "");
    AnalysisController::TraceEvent("levelfail_05", nlohmann::ordered_json{{"failed_count", 3}, {"level", "05"}});
    // LoggedEvents joins name and JSON with a blank, so the event with empty JSON ends in one:
    // "click_hint ".
    EXPECT_EQ(LoggedEvents(),
              (std::vector<std::string>{"click_hint ", R"(levelfail_05 {"failed_count":3,"level":"05"})"}));
    EXPECT_TRUE(log.HasInfo("eventName is: click_hint,jsonStr is: "));
    EXPECT_TRUE(log.HasInfo(R"(eventName is: levelfail_05,jsonStr is: {"failed_count":3,"level":"05"})"));
}

TEST_F(PlatformTest, TheAttributionStatusArrivesOnceAndStays) {
    StartWithHost();
    EXPECT_FALSE(AnalysisController::Received);
    // The value before the host has reported; Received tells it apart from a reported 1.
    EXPECT_EQ(AnalysisController::UserType, 1);
    Callback("OnAppsFlyerReturnStatus", "3");
    EXPECT_TRUE(AnalysisController::Received);
    EXPECT_EQ(AnalysisController::UserType, 3);
}

TEST_F(PlatformTest, VibrationFollowsThePersistedSwitch) {
    StartWithHost();
    struct Case {
        int stored; // -1: the key is absent
        // An absent key counts as switched on. Of the stored values just 1 does, so 2 is off.
        bool vibrates;
    } cases[] = {{-1, true}, {1, true}, {0, false}, {2, false}};
    for (const auto& c : cases) {
        // A new store removes the key written by the previous case.
        engine::PlayerPrefs::UseInMemory();
        if (c.stored >= 0)
            engine::PlayerPrefs::SetInt("IsVibrator", c.stored);
        host->ClearCalls();
        PlatformController::Vibrator(0, 25, -1);
        EXPECT_EQ(PlatformController::IsVibrator(), c.vibrates) << c.stored;
        EXPECT_EQ(host->CallsTo("startVibrator"), c.vibrates ? 1 : 0) << c.stored;
    }
    host->ClearCalls();
    PlatformController::SetIsVibrator(true);
    // The default of -1 shows that the value was really written, since a missing key would read as
    // -1.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsVibrator", -1), 1);
    PlatformController::Vibrator(0, 100, -1);
    auto call = host->LastCall("startVibrator");
    EXPECT_EQ(ToText(call.args[0]), "[0, 100]");
    EXPECT_EQ(std::get<int32_t>(call.args[1]), -1);
    EXPECT_EQ(PlatformController::pattern, (std::vector<int64_t>{0, 100}));

    PlatformController::SetIsVibrator(false);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("IsVibrator", -1), 0);
    host->ClearCalls();
    PlatformController::Vibrator(0, 25, -1);
    EXPECT_EQ(host->CallsTo("startVibrator"), 0);
}

TEST_F(PlatformTest, LanguageAndCountryComeFromTheHostsLocaleFetchedOnce) {
    StartWithHost();
    struct Case {
        std::string host;
        std::string language, country;
    } cases[] = {{"zh_TW", "ZH", "TW"}, {"en_US", "EN", "US"}, {"pt_br_x", "PT", "BR"}, {"de", "DE", ""}};
    for (const auto& c : cases) {
        // Forgets the fetched locale. Without it the second case would still read "ZH" and "TW".
        PlatformController::Reset();
        host->SetResult("getLanguageAndCountry", c.host);
        host->ClearCalls();
        // The text is split at "_" and put in capitals. A third part is dropped, so "pt_br_x"
        // gives PT and BR, and "de" leaves the country empty.
        EXPECT_EQ(PlatformController::Language(), c.language) << c.host;
        EXPECT_EQ(PlatformController::Country(), c.country) << c.host;
        EXPECT_EQ(PlatformController::Language(), c.language) << c.host;
        // Three reads, one host call: language and country share a single fetch.
        EXPECT_EQ(host->CallsTo("getLanguageAndCountry"), 1) << c.host;
    }
}

TEST_F(PlatformTest, TheVersionIsAskedEachTime) {
    StartWithHost();
    host->SetResult("getVersionName", std::string("1.2.0"));
    EXPECT_EQ(PlatformController::GetVersionName(), "1.2.0");
    EXPECT_EQ(PlatformController::GetVersionName(), "1.2.0");
    EXPECT_EQ(host->CallsTo("getVersionName"), 2);
    EXPECT_EQ(PlatformController::GetNotchHeight(), 0);
    EXPECT_FALSE(PlatformController::IsIOSPlatform());
}

TEST_F(PlatformTest, SignInAsksTheHostAndRunsTheCallbackOfItsOutcome) {
    StartWithHost();
    host->SetResult("isLogin", true);
    EXPECT_TRUE(PlatformController::IsLogin());
    int successes = 0, failures = 0;
    PlatformController::GameLogin([&] { ++successes; }, [&] { ++failures; });
    EXPECT_EQ(host->CallsTo("gameLogin"), 1);
    Callback("LoginFail");
    EXPECT_EQ(failures, 1);
    Callback("LoginSuccess1", "a");
    Callback("LoginSuccess2", "b");
    // The earlier failure did not discard the success callback, so a sign-in that succeeds later
    // still reports without a second GameLogin.
    EXPECT_EQ(successes, 1);
}
