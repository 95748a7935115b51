// A host for tests: it takes every call, records it with its arguments, answers with the results a
// test set (false and the empty text otherwise), and sends any callback a test asks for, in any
// order, through the real transport.
//
//   auto host = ScriptedHost::Install("sdk.SdkActivity", "activity");
//   host->SetResult("isRewardedAdReady", true);
//   ... game code calls ...
//   EXPECT_EQ(host->CallsTo("showRewardedAd"), 1);
//   host->Send("CrossAndroidObject", "OnUserRewarded", "");
#pragma once

#include "engine/host/HostObject.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::host {

struct RecordedCall {
    std::string method;
    std::vector<HostArg> args;
    ResultKind expected = ResultKind::Void;
};

class ScriptedHost : public HostObject {
public:
    // A new host published as `className`.`field` on the transport.
    static std::shared_ptr<ScriptedHost> Install(const std::string& className, const std::string& field);

    HostResult Invoke(const std::string& method, std::span<const HostArg> args, ResultKind expected) override;

    void SetResult(const std::string& method, bool value);
    void SetResult(const std::string& method, std::string value);
    // Runs on every call of `method`, after it was recorded (a scripted reaction, such as sending
    // callbacks); may throw HostError to play a failing host.
    void OnCall(const std::string& method, std::function<void(const RecordedCall&)> reaction);

    std::vector<RecordedCall> Calls() const;
    std::vector<std::string> Methods() const; // the method names in call order
    int CallsTo(const std::string& method) const;
    // The last call of `method`; throws std::out_of_range when there was none.
    RecordedCall LastCall(const std::string& method) const;
    void ClearCalls();

    // A callback from the host: queued now, delivered at the next frame.
    static void Send(const std::string& objectName, const std::string& method, const std::string& argument = "");

private:
    mutable std::mutex mutex_;
    std::vector<RecordedCall> calls_;
    std::map<std::string, HostResult, std::less<>> results_;
    std::map<std::string, std::function<void(const RecordedCall&)>, std::less<>> reactions_;
};

} // namespace engine::host
