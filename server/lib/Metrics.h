// What the server counts for an operator's monitoring, served as Prometheus' text format on
// "/metrics": requests by endpoint and status, their latency, database errors and retries, open
// connections, and money booked by kind and reason. Counted in this process's memory from the
// moment it started; every method may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

// One ledger row's worth of money: kind ("usd", "coins", "strength"), reason, signed amount.
struct Booking {
    std::string kind, reason;
    int64_t amount = 0;
};

class Metrics {
public:
    // The bounded name a path is counted under: an endpoint of the server API ("/orb/goods" for
    // every "/orb/goods/N"), one of the server's own paths, or "other".
    static std::string EndpointLabel(std::string_view path);

    void Request(std::string_view path, int status, double seconds);
    void DatabaseError() { databaseErrors_.fetch_add(1, std::memory_order_relaxed); }
    // Money a committed transaction booked.
    void Booked(const std::vector<Booking>& bookings);
    void ConnectionOpened() { connections_.fetch_add(1, std::memory_order_relaxed); }
    void ConnectionClosed() { connections_.fetch_sub(1, std::memory_order_relaxed); }

    // The whole text; `databaseRetries` is the database's count of transactions run again.
    std::string Render(int64_t databaseRetries) const;

    // Upper bounds of the latency buckets, in seconds.
    static constexpr double Buckets[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};

private:
    struct Histogram {
        std::vector<int64_t> counts = std::vector<int64_t>(std::size(Buckets), 0);
        int64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, int64_t> requests_;
    std::map<std::string, Histogram> latency_;
    // Amounts without their sign (a counter only grows); the reason tells the direction.
    std::map<std::pair<std::string, std::string>, int64_t> money_;
    std::atomic<int64_t> databaseErrors_{0};
    std::atomic<int64_t> connections_{0};
};

} // namespace server
