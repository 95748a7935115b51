// The reference server on loopback: login and gonext over keep-alive connections from 8 client
// threads, on SQLite and on a throwaway PostgreSQL cluster, beside a bare cpp-httplib handler that
// answers a constant on the same machine in the same run. Reports requests per second and the
// p50/p99 latency of each, and the share of a request that the AES-GCM open of its body takes.
//
//   bench_server                      (PostgreSQL needs initdb/pg_ctl; see tests/server)
#include "tests/server/ServerFixture.cpp" // the tests' loopback server and PostgreSQL cluster

#include "engine/crypto/Aes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int ClientThreads = 8;
constexpr int RequestsPerThread = 2000;

struct Result {
    double perSecond = 0, p50us = 0, p99us = 0;
};

// Each client thread keeps one connection and sends `body(i)` to `path` RequestsPerThread times.
template <class Body> Result Drive(int port, const std::string& path, Body body) {
    std::vector<std::vector<double>> latencies(ClientThreads);
    std::atomic<int> failures{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < ClientThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            latencies[t].reserve(RequestsPerThread);
            for (int i = 0; i < RequestsPerThread; ++i) {
                std::string b = body(t, i);
                auto s = std::chrono::steady_clock::now();
                auto r = c.Post(path.c_str(), b, "text/plain");
                latencies[t].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s).count());
                if (!r || r->status != 200) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Result r;
    r.perSecond = all.size() / seconds;
    r.p50us = all[all.size() / 2];
    r.p99us = all[all.size() * 99 / 100];
    if (failures) r.perSecond = -failures; // shows in the report as a negative rate
    return r;
}

void Report(benchmark::State& state, const Result& r) {
    state.counters["req_per_s"] = r.perSecond;
    state.counters["p50_us"] = r.p50us;
    state.counters["p99_us"] = r.p99us;
}

void BM_BareHandler(benchmark::State& state) {
    httplib::Server http;
    http.new_task_queue = [] { return new httplib::ThreadPool(16); };
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(100000);
    http.Post("/orb/login", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    int port = http.bind_to_any_port("127.0.0.1");
    std::thread serve([&] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Result r;
    for (auto _ : state) r = Drive(port, "/orb/login", [](int, int) { return std::string(160, 'A'); });
    Report(state, r);
    http.stop();
    serve.join();
}

// Registers one account per client thread and drives `path` with each thread's own account.
void ServerCase(benchmark::State& state, const std::string& backend, const std::string& path) {
    std::unique_ptr<servertest::TestServer> s;
    try {
        s = std::make_unique<servertest::TestServer>(backend, 16);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::vector<std::string> tokens(ClientThreads);
    for (auto& t : tokens) t = s->Register();
    auto body = [&](int t, int) {
        nlohmann::json f = s->Common(tokens[t]);
        if (path == "/orb/gonext") f["RewardId"] = 0;
        return s->Seal(f);
    };
    if (path == "/orb/gonext") {
        // Plenty of energy: a video a day is not enough, so the ledger gets a large grant.
        s->Db().Transaction([&](server::DbConnection& c) {
            c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, at_ms) SELECT id, 'strength', 1000000,"
                   " 'bench', 0 FROM accounts");
        });
    }
    Result r;
    for (auto _ : state) r = Drive(s->Port(), path, body);
    Report(state, r);
}

void BM_SqliteLogin(benchmark::State& state) { ServerCase(state, "sqlite", "/orb/login"); }
void BM_SqliteGonext(benchmark::State& state) { ServerCase(state, "sqlite", "/orb/gonext"); }
void BM_PostgresLogin(benchmark::State& state) { ServerCase(state, "postgresql", "/orb/login"); }
void BM_PostgresGonext(benchmark::State& state) { ServerCase(state, "postgresql", "/orb/gonext"); }

// The AES-GCM open (and Base64 decode) of a login body, alone: its time against a request's.
void BM_GcmOpenOfALoginBody(benchmark::State& state) {
    auto key = engine::crypto::Aes256Key::FromBytes(engine::crypto::RandomBytes(32));
    engine::crypto::AesGcm gcm(*key);
    std::string body = engine::crypto::Base64Encode(
        gcm.Seal(std::string(R"({"Ver":"0.1.0","Token":"0123456789abcdef0123456789abcdef","Ts":1735689600000})")));
    for (auto _ : state) {
        auto sealed = engine::crypto::Base64Decode(body);
        benchmark::DoNotOptimize(gcm.Open(*sealed));
    }
}
void BM_GcmSealOfALoginBody(benchmark::State& state) {
    auto key = engine::crypto::Aes256Key::FromBytes(engine::crypto::RandomBytes(32));
    engine::crypto::AesGcm gcm(*key);
    std::string text = R"({"Ver":"0.1.0","Token":"0123456789abcdef0123456789abcdef","Ts":1735689600000})";
    for (auto _ : state) benchmark::DoNotOptimize(engine::crypto::Base64Encode(gcm.Seal(text)));
}

} // namespace

BENCHMARK(BM_BareHandler)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteLogin)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteGonext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresLogin)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresGonext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GcmOpenOfALoginBody);
BENCHMARK(BM_GcmSealOfALoginBody);
BENCHMARK_MAIN();
