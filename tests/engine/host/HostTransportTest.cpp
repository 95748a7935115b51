/*
 * Drives the path from a host call to game code and back out to a host object. Messages and posted
 * work enter one static queue from any thread and are handed over on the main thread when the
 * attached runtime runs a frame. The transport tests therefore send first, run a counted number of
 * frames, then look at what a recording component kept. The later tests need no frames: they call
 * the class registry, the method table and the scripted host directly and compare results and
 * exact error texts. Because the transport is static, a test that uses it resets it before and
 * after.
 */
#include "engine/host/HostTransport.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/MessageTarget.h"
#include "engine/host/MethodTable.h"
#include "engine/host/ScriptedHost.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace engine;
using namespace engine::host;

namespace {

// Records what reaches it: "method:argument", the frame and the thread it arrived on.
class Recorder : public Component, public MessageTarget {
public:
    // Offers three outcomes to the delivery code: false for a method it does not know, an
    // exception for a failing one, true for one it handled. Only the last leaves a record, so the
    // failures never show up in the vectors.
    bool ReceiveMessage(std::string_view method, const std::string& argument) override {
        if (method == "Unknown")
            return false;
        if (method == "Throw")
            throw std::runtime_error("bad argument");
        // The three vectors grow together, so index i describes the same message in each.
        received.push_back(std::string(method) + ":" + argument);
        frames.push_back(Time::FrameCount());
        threads.push_back(std::this_thread::get_id());
        return true;
    }
    std::vector<std::string> received;
    std::vector<uint64_t> frames;
    std::vector<std::thread::id> threads;
};

// Sends a message from inside a frame's update.
class SenderInUpdate : public Component {
public:
    // The argument is the number of the frame that sends, which lets a test compare it with the
    // frame of arrival. The flag limits it to one message however many frames run.
    void Update() override {
        if (!sent)
            HostTransport::SendMessage("Receiver", "Ping", std::to_string(Time::FrameCount()));
        sent = true;
    }
    bool sent = false;
};

// Attaches a fresh runtime and a node named "Receiver" for each test. TearDown runs before the
// members are destroyed, so the static transport lets go of the runtime while it still exists.
class HostTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostTransport::Reset();
        HostTransport::Attach(rt);
        recorder = Node::Create("Receiver")->AddComponent<Recorder>();
    }
    void TearDown() override { HostTransport::Reset(); }

    Runtime rt;
    Recorder* recorder = nullptr;
};

} // namespace

TEST_F(HostTransportTest, MessagesFromAnotherThreadArriveOnTheMainThreadInTheOrderSent) {
    std::thread sender([] {
        for (int i = 0; i < 200; ++i)
            HostTransport::SendMessage("Receiver", "Count", std::to_string(i));
    });
    // Joining first puts all 200 messages in the queue before the frame starts, so one frame must
    // deliver the whole set.
    sender.join();
    EXPECT_TRUE(recorder->received.empty()); // nothing arrives outside a frame

    rt.RunFrames(1);
    ASSERT_EQ(recorder->received.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(recorder->received[i], "Count:" + std::to_string(i));
    for (auto id : recorder->threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(HostTransportTest, AMessageSentDuringAFrameArrivesAtTheNextFrame) {
    Node::Create("Sender")->AddComponent<SenderInUpdate>();
    rt.RunFrames(1);
    EXPECT_TRUE(recorder->received.empty());
    rt.RunFrames(1);
    ASSERT_EQ(recorder->received.size(), 1u);
    // Frame 1 updates the sender, which sends "1"; the message waits and arrives in frame 2.
    // Delivery in the same frame would have filled the recorder after the first run.
    EXPECT_EQ(recorder->received[0], "Ping:1");
    EXPECT_EQ(recorder->frames[0], 2u);
}

TEST_F(HostTransportTest, MessagesThatFindNoReceiverAreLoggedAndTheRestStillArrive) {
    LogCapture log;
    // Three messages fail in different ways ahead of a good one. An exception that escaped
    // delivery would end the frame and lose "after".
    HostTransport::SendMessage("Nobody", "Ping", "");
    HostTransport::SendMessage("Receiver", "Unknown", "");
    HostTransport::SendMessage("Receiver", "Throw", "x");
    HostTransport::SendMessage("Receiver", "Ping", "after");
    rt.RunFrames(1);

    EXPECT_TRUE(log.HasError("HostTransport::Deliver(): no object \"Nobody\" for \"Ping\""));
    EXPECT_TRUE(log.HasError("HostTransport::Deliver(): \"Receiver\" has no method \"Unknown\""));
    EXPECT_TRUE(log.HasError("HostTransport::Deliver(): \"Throw\" failed: bad argument"));
    EXPECT_EQ(recorder->received, std::vector<std::string>{"Ping:after"});
}

TEST_F(HostTransportTest, WorkPostedForTheMainThreadKeepsItsPlaceAmongMessages) {
    std::vector<std::string> order;
    HostTransport::SendMessage("Receiver", "A", "");
    // The work notes how many messages had arrived when it ran: 1 means after A and before B,
    // while 0 or 2 would mean it had left its place.
    HostTransport::PostToMain([&] { order.push_back("work:" + std::to_string(recorder->received.size())); });
    HostTransport::SendMessage("Receiver", "B", "");
    rt.RunFrames(1);
    EXPECT_EQ(order, std::vector<std::string>{"work:1"});
    EXPECT_EQ(recorder->received.size(), 2u);
}

TEST(HostTransportLifetime, MessagesQueueUntilARuntimeAttachesAndDieWithIt) {
    HostTransport::Reset();
    HostTransport::SendMessage("Receiver", "Early", "");
    {
        Runtime rt;
        auto* recorder = Node::Create("Receiver")->AddComponent<Recorder>();
        HostTransport::Attach(rt);
        HostTransport::Attach(rt); // a second attach changes nothing
        rt.RunFrames(1);
        EXPECT_EQ(recorder->received, std::vector<std::string>{"Early:"});
        // Sent after the last frame, so it is still pending when the runtime is destroyed, and the
        // count must drop from 1 to 0.
        HostTransport::SendMessage("Receiver", "Late", "");
        EXPECT_EQ(HostTransport::PendingCount(), 1u);
    }
    EXPECT_EQ(HostTransport::PendingCount(), 0u);

    Runtime next;
    EXPECT_FALSE(HostTransport::IsAttachedTo(next));
    HostTransport::Attach(next);
    EXPECT_TRUE(HostTransport::IsAttachedTo(next));
    // No fixture cleans up here, so the transport is reset before the runtime goes out of scope.
    HostTransport::Reset();
}

TEST(HostTransportClasses, LookupsOfClassesAndFields) {
    HostTransport::Reset();
    auto host = std::make_shared<ScriptedHost>();
    HostTransport::RegisterClass("sdk.Activity", "activity", host);
    // A field registered as null is a valid answer and comes back as nullptr; only an unknown
    // class or field name throws.
    HostTransport::RegisterClass("sdk.Empty", "activity", nullptr);

    EXPECT_EQ(HostTransport::GetStatic("sdk.Activity", "activity"), host);
    EXPECT_EQ(HostTransport::GetStatic("sdk.Empty", "activity"), nullptr);
    try {
        HostTransport::GetStatic("sdk.Missing", "activity");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "HostTransport::GetStatic(): no host class \"sdk.Missing\"");
    }
    try {
        HostTransport::GetStatic("sdk.Activity", "instance");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "HostTransport::GetStatic(): class \"sdk.Activity\" has no static field \"instance\"");
    }
    HostTransport::UnregisterClass("sdk.Activity");
    EXPECT_THROW(HostTransport::GetStatic("sdk.Activity", "activity"), HostError);
    HostTransport::Reset();
}

TEST(HostMethodTable, CallsAreCheckedAgainstTheSignature) {
    MethodTable table;
    std::vector<int64_t> lastPattern;
    table.Define("startVibrator", {ArgKind::LongArray, ArgKind::Int}, ResultKind::Void,
                 [&](std::span<const HostArg> a) {
                     lastPattern = std::get<std::vector<int64_t>>(a[0]);
                     return HostResult{};
                 });
    table.Define("isLogin", {}, ResultKind::Bool, [](std::span<const HostArg>) { return HostResult{true}; });
    // Declared to return a boolean but yields an empty result, a mismatch that can be found only
    // after the handler has run.
    table.Define("broken", {}, ResultKind::Bool, [](std::span<const HostArg>) { return HostResult{}; });

    struct Case {
        std::string method;
        std::vector<HostArg> args;
        ResultKind expected;
        std::string error;
    } cases[] = {
        {"nothing", {}, ResultKind::Void, "MethodTable::Dispatch(): no method \"nothing\""},
        {"startVibrator",
         {std::string("25")},
         ResultKind::Void,
         "MethodTable::Dispatch(): \"startVibrator\" takes (long[], int), not (String)"},
        {"isLogin", {}, ResultKind::Text, "MethodTable::Dispatch(): \"isLogin\" returns boolean, not String"},
        {"broken", {}, ResultKind::Bool, "MethodTable::Dispatch(): \"broken\" produced void instead of boolean"},
    };
    for (const auto& c : cases) {
        try {
            table.Dispatch(c.method, c.args, c.expected);
            // Unlike FAIL(), this does not leave the test, so the remaining cases are still tried.
            ADD_FAILURE() << c.method;
        } catch (const HostError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }

    // The element types matter: int64_t values match the long array and int32_t the int of the
    // signature.
    std::vector<HostArg> args{std::vector<int64_t>{0, 25}, int32_t{-1}};
    table.Dispatch("startVibrator", args, ResultKind::Void);
    EXPECT_EQ(lastPattern, (std::vector<int64_t>{0, 25}));
    EXPECT_EQ(std::get<bool>(table.Dispatch("isLogin", {}, ResultKind::Bool)), true);
}

TEST(HostScriptedHost, RecordsCallsAndAnswersWithTheScriptedResults) {
    ScriptedHost host;
    host.SetResult("isRewardedAdReady", true);
    host.SetResult("getLanguageAndCountry", std::string("zh_TW"));
    int reactions = 0;
    host.OnCall("showRewardedAd", [&](const RecordedCall&) { ++reactions; });

    EXPECT_TRUE(CallBool(host, "isRewardedAdReady"));
    // Methods without a scripted result answer with the empty value of the kind asked for, false
    // here and "" for the version name below, and are recorded like the others.
    EXPECT_FALSE(CallBool(host, "isInterstitialAdReady"));
    EXPECT_EQ(CallString(host, "getLanguageAndCountry"), "zh_TW");
    EXPECT_EQ(CallString(host, "getVersionName"), "");
    Call(host, "showRewardedAd");
    Call(host, "startVibrator", std::vector<int64_t>{0, 100}, -1);
    Call(host, "logEvent", "ad_video", R"({"placement":"time_out"})");

    EXPECT_EQ(reactions, 1);
    EXPECT_EQ(host.Methods(),
              (std::vector<std::string>{"isRewardedAdReady", "isInterstitialAdReady", "getLanguageAndCountry",
                                        "getVersionName", "showRewardedAd", "startVibrator", "logEvent"}));
    RecordedCall vib = host.LastCall("startVibrator");
    ASSERT_EQ(vib.args.size(), 2u);
    EXPECT_EQ(ToText(vib.args[0]), "[0, 100]");
    EXPECT_EQ(std::get<int32_t>(vib.args[1]), -1);
    EXPECT_EQ(ToText(host.LastCall("logEvent").args[1]), R"({"placement":"time_out"})");
    // Asking for the last call of a method that was never called throws, so a test cannot mistake
    // it for an empty record.
    EXPECT_THROW(host.LastCall("gameLogin"), std::out_of_range);
}

TEST(HostScriptedHost, ATypedCallRejectsAResultOfAnotherKind) {
    class VoidHost : public HostObject {
    public:
        // Ignores the kind the caller expects and returns a default result, which counts as void,
        // so the mismatch has to be caught in CallBool itself.
        HostResult Invoke(const std::string&, std::span<const HostArg>, ResultKind) override { return {}; }
    } host;
    try {
        CallBool(host, "isLogin");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "engine::host::CallBool(): \"isLogin\" returned void, not boolean");
    }
}
