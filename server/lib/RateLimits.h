// Request budgets kept in memory: one token bucket per key (an account's token digest), refilled at a
// steady rate up to a burst. A process behind a load balancer keeps its own buckets, so the budget an
// account sees grows with the number of servers it reaches; the limits that must hold across
// processes (registrations per address) are counted in the database instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class TokenBuckets {
public:
    // `rate` tokens a second, at most `burst` saved up.
    TokenBuckets(double rate, int burst) : rate_(rate), burst_(burst) {}

    // Takes one token of `key` at `nowMs`: 0 when one was there, else the milliseconds until the next
    // one comes (at least 1).
    int64_t Take(const std::string& key, int64_t nowMs);

private:
    struct Bucket {
        double tokens = 0;
        int64_t atMs = 0;
    };
    // Forgets the buckets that have filled up again, once there are many.
    void Prune(int64_t nowMs);

    double rate_;
    int burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace server
