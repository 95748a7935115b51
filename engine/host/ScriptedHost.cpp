/*
 * Plays a host object: Invoke() logs each call, picks an answer from the results set beforehand
 * and then runs the reaction set for that method. One mutex guards the log, the results and the
 * reactions, and the query methods return copies, so a test may read them while calls arrive.
 * Callbacks go the other way, through Send() and the transport, not through Invoke().
 */
#include "engine/host/ScriptedHost.h"

#include "engine/host/HostTransport.h"

#include <stdexcept>

namespace engine::host {

std::shared_ptr<ScriptedHost> ScriptedHost::Install(const std::string& className, const std::string& field) {
    auto host = std::make_shared<ScriptedHost>();
    HostTransport::RegisterClass(className, field, host);
    return host;
}

HostResult ScriptedHost::Invoke(const std::string& method, std::span<const HostArg> args, ResultKind expected) {
    RecordedCall call{method, std::vector<HostArg>(args.begin(), args.end()), expected};
    std::function<void(const RecordedCall&)> reaction;
    HostResult result;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        if (auto it = reactions_.find(method); it != reactions_.end())
            reaction = it->second;
        auto it = results_.find(method);
        // A result of another kind than the call expects is ignored: a bool set for a call that
        // expects text gives the empty text. A void call keeps the empty alternative.
        if (it != results_.end() && KindOf(it->second) == expected) {
            result = it->second;
        } else if (expected == ResultKind::Bool) {
            result = false;
        } else if (expected == ResultKind::Text) {
            result = std::string();
        }
    }
    // Runs after the lock is released, because a reaction may use this host, for instance
    // SetResult(), and the mutex is not recursive. The result is already chosen, so such a change
    // counts from the next call.
    if (reaction)
        reaction(call);
    return result;
}

void ScriptedHost::SetResult(const std::string& method, bool value) {
    std::lock_guard lock(mutex_);
    results_[method] = value;
}

void ScriptedHost::SetResult(const std::string& method, std::string value) {
    std::lock_guard lock(mutex_);
    results_[method] = std::move(value);
}

void ScriptedHost::OnCall(const std::string& method, std::function<void(const RecordedCall&)> reaction) {
    std::lock_guard lock(mutex_);
    reactions_[method] = std::move(reaction);
}

std::vector<RecordedCall> ScriptedHost::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> ScriptedHost::Methods() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& c : calls_)
        out.push_back(c.method);
    return out;
}

int ScriptedHost::CallsTo(const std::string& method) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& c : calls_)
        n += c.method == method;
    return n;
}

RecordedCall ScriptedHost::LastCall(const std::string& method) const {
    std::lock_guard lock(mutex_);
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->method == method)
            return *it;
    throw std::out_of_range("ScriptedHost::LastCall(): no call of \"" + method + "\"");
}

void ScriptedHost::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void ScriptedHost::Send(const std::string& objectName, const std::string& method, const std::string& argument) {
    HostTransport::SendMessage(objectName, method, argument);
}

} // namespace engine::host
