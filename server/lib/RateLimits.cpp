/*
 * Refills a key's bucket from the time elapsed since its last refill, when the key is next used,
 * so no timer runs.
 */
#include "server/lib/RateLimits.h"

#include <algorithm>
#include <cmath>

namespace server {

namespace {
// Buckets held before the full ones are dropped (a full bucket is the same as no bucket).
constexpr size_t PruneAbove = 100000;
} // namespace

int64_t TokenBuckets::Take(const std::string& key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{static_cast<double>(burst_), nowMs});
    Bucket& b = it->second;
    // A clock that steps back adds nothing and leaves atMs alone, so no interval is credited
    // twice.
    if (!fresh && nowMs > b.atMs) {
        b.tokens = std::min<double>(burst_, b.tokens + (nowMs - b.atMs) * rate_ / 1000.0);
        b.atMs = nowMs;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        if (fresh && buckets_.size() > PruneAbove) Prune(nowMs);
        return 0;
    }
    // With 0.25 tokens left and a rate of 2 a second, the missing 0.75 takes 375 ms.
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil((1 - b.tokens) * 1000.0 / rate_)));
}

void TokenBuckets::Prune(int64_t nowMs) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        double tokens = it->second.tokens + (nowMs - it->second.atMs) * rate_ / 1000.0;
        it = tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
}

} // namespace server
