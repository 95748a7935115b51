// Who is signed in to the console, and who may try again: sessions held in this process's memory
// (a restart signs everyone out), each with its own CSRF token, ending after a while idle and at the
// latest some hours after sign-in; failed sign-ins counted per client address and per name, so that
// guessing is throttled from one place and against one operator alike.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace server::admin {

struct SessionRules {
    int64_t idleMs = 30 * 60 * 1000;
    int64_t lifetimeMs = 12 * 60 * 60 * 1000;
    // Failed sign-ins allowed in the window before further attempts are refused.
    int failures = 5;
    int64_t failureWindowMs = 15 * 60 * 1000;
};

struct Session {
    std::string operatorName, csrf;
    int64_t startedMs = 0, seenMs = 0;
};

class Sessions {
public:
    explicit Sessions(SessionRules rules = {}) : rules_(rules) {}

    // A new session's secret id (for the cookie); only its digest is kept.
    std::string Open(const std::string& operatorName, int64_t nowMs);
    // The live session of this id, its idle time renewed; none when unknown or expired.
    std::optional<Session> Find(const std::string& id, int64_t nowMs);
    void Close(const std::string& id);

    // Milliseconds until `client` or `name` may try again; 0: now.
    int64_t SignInWait(const std::string& client, const std::string& name, int64_t nowMs);
    void SignInFailed(const std::string& client, const std::string& name, int64_t nowMs);

private:
    static std::string Digest(const std::string& id);
    int64_t WaitFor(std::deque<int64_t>& failures, int64_t nowMs) const;

    SessionRules rules_;
    std::mutex mutex_;
    std::map<std::string, Session> sessions_;
    std::map<std::string, std::deque<int64_t>> failures_;
};

// 32 hexadecimal digits from the secure random source.
std::string RandomToken();
// Equal texts, compared in constant time for equal lengths.
bool SameSecret(const std::string& a, const std::string& b);

} // namespace server::admin
