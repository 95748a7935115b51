/*
 * Counts what the server does and renders the totals as Prometheus text. Request first reduces a
 * path to a bounded label, then updates the request counter and latency histogram under one mutex;
 * Booked adds to the money totals under the same mutex. Render takes that mutex too, so its maps
 * come from one moment, while the error and connection counts are atomics read on their own.
 */
#include "server/lib/Metrics.h"

#include "server/lib/GameService.h"

#include <fmt/format.h>

#include <cstdlib>

namespace server {

std::string Metrics::EndpointLabel(std::string_view path) {
    // Must come before the general endpoint test, which would give each goods number a label of
    // its own. A path with this prefix that is no endpoint falls through to "other".
    if (path.rfind("/orb/goods/", 0) == 0 && GameService::IsEndpoint(path)) return "/orb/goods";
    if (GameService::IsEndpoint(path)) return std::string(path);
    for (std::string_view own : {"/ctime", "/health", "/ready", "/metrics"})
        if (path == own) return std::string(path);
    // Unknown paths share one label, so made-up URLs can't grow the maps without bound.
    return "other";
}

void Metrics::Request(std::string_view path, int status, double seconds) {
    std::string endpoint = EndpointLabel(path);
    std::lock_guard lock(mutex_);
    ++requests_[{endpoint, status}];
    Histogram& h = latency_[endpoint];
    // Buckets are cumulative, as Prometheus expects: 0.03 s raises the seven from 0.05 to 5.
    // Anything over 5 s raises only count, which Render prints as "+Inf".
    for (size_t i = 0; i < std::size(Buckets); ++i)
        if (seconds <= Buckets[i]) ++h.counts[i];
    ++h.count;
    h.sum += seconds;
}

void Metrics::Booked(const std::vector<Booking>& bookings) {
    std::lock_guard lock(mutex_);
    // A new key starts at zero. Amounts of -500 and 500 under one kind and reason add 1000.
    for (const Booking& b : bookings) money_[{b.kind, b.reason}] += std::llabs(b.amount);
}

std::string Metrics::Render(int64_t databaseRetries) const {
    std::string out;
    auto header = [&](const char* name, const char* type, const char* help) {
        out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
    };
    std::lock_guard lock(mutex_);
    header("trayfall_requests_total", "counter", "Requests answered, by endpoint and status.");
    for (const auto& [key, n] : requests_)
        out += fmt::format("trayfall_requests_total{{endpoint=\"{}\",status=\"{}\"}} {}\n", key.first, key.second, n);
    header("trayfall_request_duration_seconds", "histogram", "Time from a request's arrival to its answer.");
    for (const auto& [endpoint, h] : latency_) {
        for (size_t i = 0; i < std::size(Buckets); ++i)
            out += fmt::format("trayfall_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"{}\"}} {}\n", endpoint,
                               Buckets[i], h.counts[i]);
        out += fmt::format("trayfall_request_duration_seconds_bucket{{endpoint=\"{}\",le=\"+Inf\"}} {}\n", endpoint,
                           h.count);
        out += fmt::format("trayfall_request_duration_seconds_sum{{endpoint=\"{}\"}} {}\n", endpoint, h.sum);
        out += fmt::format("trayfall_request_duration_seconds_count{{endpoint=\"{}\"}} {}\n", endpoint, h.count);
    }
    header("trayfall_database_errors_total", "counter", "Requests that failed on a database error.");
    out += fmt::format("trayfall_database_errors_total {}\n", databaseErrors_.load());
    header("trayfall_database_retries_total", "counter",
           "Transactions run again after a serialization failure or a deadlock.");
    out += fmt::format("trayfall_database_retries_total {}\n", databaseRetries);
    header("trayfall_connections_open", "gauge", "Client connections open now.");
    out += fmt::format("trayfall_connections_open {}\n", connections_.load());
    header("trayfall_money_booked_total", "counter",
           "Amounts booked to the ledger (cents, coins, energy), by kind and reason, without their sign.");
    for (const auto& [key, amount] : money_)
        out += fmt::format("trayfall_money_booked_total{{kind=\"{}\",reason=\"{}\"}} {}\n", key.first, key.second,
                           amount);
    return out;
}

} // namespace server
