/*
 * Checks the bridge in both directions. Outgoing, each bridge method must reach one host method
 * with the right arguments and log text, must do nothing when no host can be found, and must
 * survive a host that throws. Incoming, a callback is a name with one text argument: the bridge
 * logs the text, parses it strictly and passes it on to AdController, AnalysisController or the
 * sign-in, or logs an error and changes nothing. Sent callbacks wait for the next frame, which is
 * why most tests use the fixture's Callback, which sends and then runs that frame.
 */
#include "PlatformFixture.h"

#include "engine/core/Node.h"

using CrossPlatform::CrossAndroid;
using engine::host::HostError;
using engine::host::HostTransport;
using engine::host::RecordedCall;
using engine::host::ScriptedHost;

TEST_F(PlatformTest, TheHandshakeCreatesTheBridgeAndIsTheFirstHostCall) {
    StartWithHost();
    ASSERT_NE(rt.FindNode("CrossAndroidObject"), nullptr);
    EXPECT_EQ(rt.FindNode("CrossAndroidObject")->GetComponent<CrossAndroid>(), CrossAndroid::Instance());
    EXPECT_TRUE(CrossAndroid::Inited());
    // The whole list is compared, so the start-up may ask the host for nothing else, neither
    // before nor after the handshake.
    EXPECT_EQ(host->Methods(), std::vector<std::string>{"kivoIsReady"});
    EXPECT_TRUE(log.HasInfo("SendMobileKivoIsReady"));

    // Asking again must return the existing bridge. Callbacks are addressed to the node by its
    // name, so a second node of that name would leave the receiver unclear.
    CrossAndroid::Instance();
    size_t bridges = 0;
    for (const auto& root : rt.Roots())
        bridges += root->Name() == "CrossAndroidObject";
    EXPECT_EQ(bridges, 1u);
}

// The host class is missing, or its "activity" field reads null.
class NoHostTest : public PlatformTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoHostTest, GuardedCallsDoNothingAndAdsNeverReportReady) {
    auto unreachable = std::make_shared<ScriptedHost>();
    // This host would answer that an ad is ready, so a "not ready" below can come only from the
    // missing connection.
    unreachable->SetResult("isRewardedAdReady", true);
    // True registers the willing host under a different class name; false registers the right
    // class with a null field. Both must end in the same logged error and the same silence.
    if (GetParam())
        HostTransport::RegisterClass("sdk.OtherActivity", "activity", unreachable);
    else
        HostTransport::RegisterClass(CrossAndroid::kivoActivityName, "activity", nullptr);

    PlatformController::Init();
    EXPECT_FALSE(CrossAndroid::Inited());
    EXPECT_TRUE(log.HasError("CrossPlatform.CrossAndroid:Init error! kivoActivityName was wrong"));

    bool rewarded = false;
    EXPECT_FALSE(AdController::IsRewardedAdReady());
    AdController::ShowRewardedAd([&] { rewarded = true; }, "time_out");
    AnalysisController::TraceEvent("click_hint", "");
    EXPECT_FALSE(AdController::IsRewardedAdPlaying());
    EXPECT_FALSE(static_cast<bool>(AdController::WatchVideoCompletedAction));
    EXPECT_TRUE(unreachable->Calls().empty());
    // The calls are stopped before their log line, so the log does not claim an ad or an event
    // that was not sent.
    EXPECT_FALSE(log.HasInfo("AdManager: ShowRewardedAd"));
    EXPECT_FALSE(log.HasInfo("LogEvent:"));

    // A reward callback from nowhere grants nothing either.
    Callback("OnUserRewarded");
    EXPECT_FALSE(rewarded);
}

// The prefix is empty, and the generator names the two runs ClassMissing and FieldNull in place of
// 0 and 1.
INSTANTIATE_TEST_SUITE_P(, NoHostTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ClassMissing" : "FieldNull"; });

TEST_F(PlatformTest, EveryCallReachesItsHostMethodWithTheHostsTypesAndItsLogText) {
    StartWithHost();
    host->SetResult("isInterstitialAdReady", true);
    host->SetResult("isRewardedAdReady", true);
    host->SetResult("isNativeAdReady", true);
    host->SetResult("isNativeAdPlaying", true);
    host->SetResult("isLogin", true);
    host->SetResult("getLanguageAndCountry", std::string("en_US"));
    host->SetResult("getVersionName", std::string("1.0.3"));
    // Drops the handshake and its log line, which are not part of the table.
    host->ClearCalls();
    log.Clear();
    CrossAndroid* bridge = CrossAndroid::Instance();

    // One row for each bridge method. The call is wrapped to return text so that methods with
    // boolean, string and no results fit the same table.
    struct Case {
        std::function<std::string()> call; // the result as text, "" for none
        std::string method;
        std::string args;   // the arguments as text, joined by "|"
        std::string logged; // "" when the call logs nothing
        std::string result;
    } cases[] = {
        {[&] {
             bridge->SendMobileKivoIsReady();
             return "";
         },
         "kivoIsReady", "", "SendMobileKivoIsReady", ""},
        {[&] {
             bridge->SetUserIdentifier("u-42");
             return "";
         },
         "setUserIdentifier", "u-42", "AdManager: SetUserIdentifier", ""},
        {[&] {
             bridge->ShowBannerAd();
             return "";
         },
         "showBannerAd", "", "AdManager: ShowBanner", ""},
        {[&] { return bridge->IsInterstitialAdReady() ? "true" : "false"; }, "isInterstitialAdReady", "",
         "AdManager: IsInterstitialAdReady", "true"},
        {[&] {
             bridge->ShowInterstitialAd();
             return "";
         },
         "showInterstitialAd", "", "AdManager: ShowInterstitialAd", ""},
        {[&] { return bridge->IsRewardedAdReady() ? "true" : "false"; }, "isRewardedAdReady", "",
         "AdManager: IsRewardedAdReady", "true"},
        {[&] {
             bridge->ShowRewardedAd();
             return "";
         },
         "showRewardedAd", "", "AdManager: ShowRewardedAd", ""},
        {[&] {
             bridge->InitNativeAd("{\"unit\":1}");
             return "";
         },
         "initNativeAd", "{\"unit\":1}", "", ""},
        {[&] { return bridge->IsNativeAdReady() ? "true" : "false"; }, "isNativeAdReady", "",
         "AdManager: IsNativeAdReady", "true"},
        {[&] {
             bridge->ShowNativeAd("{\"x\":1}");
             return "";
         },
         "showNativeAd", "{\"x\":1}", "", ""},
        {[&] { return bridge->IsNativeAdPlaying() ? "true" : "false"; }, "isNativeAdPlaying", "",
         "AdManager: IsNativeAdPlaying", "true"},
        {[&] {
             bridge->HideNativeAd();
             return "";
         },
         "hideNativeAd", "", "", ""},
        {[&] {
             // An empty JSON text is still passed as a second argument, so the joined arguments
             // end in the separator: "click_hint|".
             bridge->LogEvent("click_hint", "");
             return "";
         },
         "logEvent", "click_hint|", "LogEvent:click_hint jsonStr is ", ""},
        {[&] {
             // The pattern arrives as one list argument and the -1 as a second one, which gives
             // "[0, 25]|-1" when joined.
             bridge->StartVibrator({0, 25}, -1);
             return "";
         },
         "startVibrator", "[0, 25]|-1", "StartVibrator", ""},
        {[&] { return bridge->GetLanguageAndCountry(); }, "getLanguageAndCountry", "", "", "en_US"},
        {[&] { return bridge->GetVersionName(); }, "getVersionName", "", "", "1.0.3"},
        {[&] { return bridge->IsLogin() ? "true" : "false"; }, "isLogin", "", "", "true"},
        {[&] {
             bridge->GameLogin();
             return "";
         },
         "gameLogin", "", "", ""},
    };
    for (const auto& c : cases) {
        // Both records start empty for each row, since the checks below expect exactly one host
        // call and at most one info line.
        host->ClearCalls();
        log.Clear();
        EXPECT_EQ(c.call(), c.result) << c.method;
        // Stops the test on a mismatch, because calls[0] is read below and must exist.
        ASSERT_EQ(host->Methods(), std::vector<std::string>{c.method});
        std::string args;
        const auto calls = host->Calls(); // kept: the arguments are read from it
        for (size_t i = 0; i < calls[0].args.size(); ++i)
            args += (i ? "|" : "") + ToText(calls[0].args[i]);
        EXPECT_EQ(args, c.args) << c.method;
        std::vector<std::string> lines = log.infos;
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty()) << c.method << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.method;
            // Each line begins with a prefix that ends in "] ". Comparing the end leaves the
            // prefix open but still catches extra text after the message.
            EXPECT_TRUE(lines[0].ends_with("] " + c.logged)) << lines[0];
        }
    }
}

TEST_F(PlatformTest, TheBridgeTakesEveryCallbackOfTheContractAndNoOther) {
    StartWithHost();
    CrossAndroid* bridge = CrossAndroid::Instance();
    // Messages go straight to the bridge, without a frame. The result tells whether the name is
    // known; the same "true" is sent to every callback, whatever kind of argument it takes.
    for (std::string_view callback : engine::host::Callback::All)
        EXPECT_TRUE(bridge->ReceiveMessage(callback, "true")) << callback;
    // Close misses on purpose: one resembles the load-state callback, the next differs from a real
    // name in the case of its first letter. Names have to match exactly.
    EXPECT_FALSE(bridge->ReceiveMessage("OnRewardedAdLoaded", "true"));
    EXPECT_FALSE(bridge->ReceiveMessage("onUserRewarded", ""));
}

TEST_F(PlatformTest, AFailingHostCallIsLoggedAndReadsAsFalse) {
    StartWithHost();
    // The exception must not leave the bridge. It becomes an error line made of the method's name
    // and the exception's text, and the caller gets false, so a failing host looks like one
    // without an ad.
    host->OnCall("isRewardedAdReady", [](const RecordedCall&) { throw HostError("no ad network"); });
    EXPECT_FALSE(AdController::IsRewardedAdReady());
    EXPECT_TRUE(log.HasError("CrossAndroid::IsRewardedAdReady(): no ad network"));
}

TEST_F(PlatformTest, BooleanArgumentsAcceptAnyLetterCaseAndBlanksOnly) {
    StartWithHost();
    struct Case {
        std::string text;
        // Blanks around the word are trimmed, as in " TRUE\t", but a blank inside it is not, so "t
        // rue" is refused. Numbers and the empty text are no booleans.
        bool accepted;
    } cases[] = {{"True", true}, {"false", true}, {" TRUE\t", true}, {"fAlSe\n", true}, {"1", false},
                 {"0", false},   {"yes", false},  {"", false},       {"true!", false},  {"t rue", false}};
    int changes = 0;
    AdController::OnRewardAdStateChanged.Add([&] { ++changes; });
    for (const auto& c : cases) {
        // Raised by hand as a witness: an accepted argument, be it true or false, lowers it, and a
        // refused one must leave it up.
        AdController::isRewardAdPlaying = true;
        // The handler was added once, outside the loop, so its counter has to start over for each
        // text.
        changes = 0;
        log.Clear();
        Callback("OnRewardedAdHidden", c.text);
        // The raw text is logged whether or not it can be parsed, so a refused callback still
        // leaves a trace of what arrived.
        EXPECT_TRUE(log.HasInfo("AdManager: OnRewardedAdHidden:" + c.text)) << c.text;
        EXPECT_EQ(AdController::isRewardAdPlaying, !c.accepted) << c.text;
        EXPECT_EQ(changes, c.accepted ? 1 : 0) << c.text;
        if (!c.accepted) {
            EXPECT_TRUE(log.HasError("CrossAndroid::OnRewardedAdHidden(): \"" + c.text + "\" is not a boolean"));
        }
    }
}

TEST_F(PlatformTest, IntegerArgumentsAreAnOptionalSignAndDigitsWithin32Bits) {
    StartWithHost();
    struct Case {
        std::string text;
        bool accepted;
        // For refused texts this 0 is not used; UserType is then expected to keep its reset value
        // of 1.
        int32_t value;
    } cases[] = {{"2", true, 2},
                 {"-3", true, -3},
                 {"+7", true, 7},
                 {"0042", true, 42},
                 {"-2147483648", true, INT32_MIN},
                 {"2147483648", false, 0},
                 {" 2", false, 0},
                 {"2.0", false, 0},
                 {"", false, 0},
                 {"+", false, 0},
                 {"+-1", false, 0},
                 {"0x10", false, 0}};
    // "0042" reads as decimal 42. -2147483648 is the lowest 32-bit value and passes, while
    // 2147483648 is one above the highest and is refused, not wrapped. Unlike the booleans, " 2"
    // is refused for its blank.
    for (const auto& c : cases) {
        // Puts Received back to false and UserType to 1; otherwise an accepted text would hide the
        // refusal of the next one.
        AnalysisController::Reset();
        log.Clear();
        Callback("OnAppsFlyerReturnStatus", c.text);
        EXPECT_TRUE(log.HasInfo("OnAppsFlyerReturnStatus:" + c.text)) << c.text;
        EXPECT_EQ(AnalysisController::Received, c.accepted) << c.text;
        EXPECT_EQ(AnalysisController::UserType, c.accepted ? c.value : 1) << c.text;
        if (!c.accepted) {
            EXPECT_TRUE(
                log.HasError("CrossAndroid::OnAppsFlyerReturnStatus(): \"" + c.text + "\" is not a 32-bit integer"));
        }
    }
}

TEST_F(PlatformTest, TheSignInTokenJoinsItsTwoPartsInOrder) {
    StartWithHost();
    int successes = 0;
    // No failure callback is given, and this test sends no LoginFail.
    PlatformController::GameLogin([&] { ++successes; }, nullptr);

    // The second part alone joins to the token so far, which is empty at first.
    Callback("LoginSuccess2", "tail");
    EXPECT_EQ(CrossAndroid::Instance()->IdToken(), "tail");
    EXPECT_EQ(successes, 1);

    Callback("LoginSuccess1", "head.");
    EXPECT_EQ(successes, 1); // the first part alone signs in nobody
    Callback("LoginSuccess2", "body");
    // The first part replaces the earlier token: with "tail" still stored, appending would have
    // given "tailhead.body".
    EXPECT_EQ(CrossAndroid::Instance()->IdToken(), "head.body");
    // GameLogin was called once, yet its success callback runs a second time, so it is kept after
    // use.
    EXPECT_EQ(successes, 2);

    // Three callbacks were sent, but just the two that complete a token write this line.
    EXPECT_EQ(InfoCount("GoogleLoginManager: LoginSuccess"), 2u);
    // The token is a credential, so its text must not appear in the info log. The search is for
    // its second part.
    for (const auto& line : log.infos)
        EXPECT_EQ(line.find("body"), std::string::npos) << line;
}

TEST_F(PlatformTest, CallbacksArriveAtTheNextFrameInTheOrderSent) {
    StartWithHost();
    // Without a ready ad the request below would keep no callback, and the order would lack its
    // "reward".
    host->SetResult("isRewardedAdReady", true);
    std::vector<std::string> order;
    AdController::ShowRewardedAd([&] { order.push_back("reward"); }, "rotate_wheel");
    AdController::OnRewardAdStateChanged.Add([&] { order.push_back("state"); });

    // Sent directly and not through Callback, so that no frame runs between the two and both wait
    // in the queue.
    ScriptedHost::Send("CrossAndroidObject", "OnRewardedAdHidden", "true");
    ScriptedHost::Send("CrossAndroidObject", "OnUserRewarded", "");
    EXPECT_TRUE(order.empty());
    rt.RunFrames(1);
    // One frame delivers both, in the order sent. The reward still pays although the close came
    // first.
    EXPECT_EQ(order, (std::vector<std::string>{"state", "reward"}));
}
