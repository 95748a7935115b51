/*
 * Keeps sign-in sessions and failed attempts in two maps behind one mutex. A session is stored
 * under the digest of its id, so Find and Close hash what they are given before looking it up.
 * Callers ask SignInWait before checking a password and report a wrong one through SignInFailed.
 */
#include "server/lib/admin/Sessions.h"

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Hash.h"

#include <openssl/crypto.h>

namespace server::admin {

std::string RandomToken() { return engine::crypto::HexEncode(engine::crypto::RandomBytes(16)); }

// Two empty texts don't match, so a missing token can't equal another missing one.
bool SameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Sessions::Digest(const std::string& id) { return engine::crypto::HexEncode(engine::crypto::Sha256(id)); }

std::string Sessions::Open(const std::string& operatorName, int64_t nowMs) {
    std::string id = RandomToken() + RandomToken();
    std::lock_guard lock(mutex_);
    // Sessions that ended are dropped as new ones begin.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        bool over = nowMs - it->second.seenMs > rules_.idleMs || nowMs - it->second.startedMs > rules_.lifetimeMs;
        it = over ? sessions_.erase(it) : std::next(it);
    }
    sessions_[Digest(id)] = Session{operatorName, RandomToken(), nowMs, nowMs};
    return id;
}

std::optional<Session> Sessions::Find(const std::string& id, int64_t nowMs) {
    if (id.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(Digest(id));
    if (it == sessions_.end()) return std::nullopt;
    Session& s = it->second;
    if (nowMs - s.seenMs > rules_.idleMs || nowMs - s.startedMs > rules_.lifetimeMs) {
        sessions_.erase(it);
        return std::nullopt;
    }
    // Renews the idle time but not startedMs, so steady use can't outlast lifetimeMs.
    s.seenMs = nowMs;
    return s;
}

void Sessions::Close(const std::string& id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(Digest(id));
}

// Call with mutex_ held. Drops failures older than the window, then waits for the oldest left to
// expire: with the default rules, five failures from 0 to 240000 leave 600000 ms at 300000.
int64_t Sessions::WaitFor(std::deque<int64_t>& failures, int64_t nowMs) const {
    while (!failures.empty() && nowMs - failures.front() >= rules_.failureWindowMs) failures.pop_front();
    if (static_cast<int>(failures.size()) < rules_.failures) return 0;
    return failures.front() + rules_.failureWindowMs - nowMs;
}

int64_t Sessions::SignInWait(const std::string& client, const std::string& name, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    return std::max(WaitFor(failures_["client " + client], nowMs), WaitFor(failures_["name " + name], nowMs));
}

void Sessions::SignInFailed(const std::string& client, const std::string& name, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // The prefixes keep an address and a name of equal text apart.
    failures_["client " + client].push_back(nowMs);
    failures_["name " + name].push_back(nowMs);
}

} // namespace server::admin
