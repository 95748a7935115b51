// The reference server on loopback, side by side in one run: a bare handler of the same HTTP layer
// (a constant answer), login and gonext over keep-alive connections on SQLite and on throwaway
// PostgreSQL clusters (the tests' without fsync, and one with fsync), three servers on one
// PostgreSQL database against one, a bulk grant of 16,000 ledger rows in one transaction, and
// probes answered while 200 clients send a byte a second and 5,000 more sit idle. Each reports
// requests per second and latencies; a table at the end gives the ratios to the bare handler.
//
//   bench_server                      (PostgreSQL needs initdb/pg_ctl; see tests/server)
#include "tests/server/ServerFixture.cpp" // the tests' loopback server and PostgreSQL cluster

#include "engine/crypto/Aes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"
#include "server/lib/HttpLayer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace {

constexpr int ClientThreads = 8;
constexpr int RequestsPerThread = 2000;

struct Result {
    double perSecond = 0, p50us = 0, p99us = 0, maxus = 0;
    int failures = 0;
};
std::map<std::string, Result> results; // by benchmark, for the closing table

Result Summarise(std::vector<double> all, double seconds, int failures) {
    std::sort(all.begin(), all.end());
    Result r;
    if (all.empty()) return r;
    r.perSecond = all.size() / seconds;
    r.p50us = all[all.size() / 2];
    r.p99us = all[all.size() * 99 / 100];
    r.maxus = all.back();
    r.failures = failures;
    return r;
}

// Each client thread keeps one connection to its port and sends `body(t, i)` to `path`.
template <class Body> Result Drive(const std::vector<int>& ports, int clients, const std::string& path, Body body) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<int> failures{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", ports[static_cast<size_t>(t) % ports.size()]);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            auto& mine = latencies[static_cast<size_t>(t)];
            mine.reserve(RequestsPerThread);
            for (int i = 0; i < RequestsPerThread; ++i) {
                std::string b = body(t, i);
                auto s = std::chrono::steady_clock::now();
                auto r = c.Post(path.c_str(), b, "text/plain");
                mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s).count());
                if (!r || r->status != 200) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    return Summarise(std::move(all), seconds, failures);
}

void Report(benchmark::State& state, const Result& r, const std::string& name) {
    state.counters["req_per_s"] = r.perSecond;
    state.counters["p50_us"] = r.p50us;
    state.counters["p99_us"] = r.p99us;
    state.counters["max_us"] = r.maxus;
    state.counters["failures"] = r.failures;
    results[name] = r;
}

void BM_BareHandler(benchmark::State& state) {
    server::HttpOptions o;
    o.workers = 16;
    std::string error;
    auto layer = server::HttpLayer::Create(
        o, [](const server::HttpRequest&) { return server::HttpAnswer{200, "{}", "application/json"}; }, &error);
    if (!layer) return state.SkipWithError(error.c_str());
    layer->Start();
    Result r;
    for (auto _ : state) r = Drive({layer->Port()}, ClientThreads, "/orb/login", [](int, int) { return std::string(160, 'A'); });
    Report(state, r, __func__);
}

// A benchmark's clients send as fast as they are answered: the budget per account would measure
// itself.
void Unthrottled(server::ServerOptions& o) {
    o.service.accountRate = 0;
    o.service.registerPerMinute = 0;
}

struct Players {
    std::vector<std::unique_ptr<servertest::TestServer>> servers; // the first holds the database
    std::vector<std::string> tokens;
    std::vector<int> Ports() const {
        std::vector<int> p;
        for (auto& s : servers) p.push_back(s->Port());
        return p;
    }
};

// `servers` servers on one fresh database and one account per client, each with plenty of energy
// for gonext (a large grant in the ledger).
std::optional<Players> StartPlayers(benchmark::State& state, const std::string& backend, int servers, int clients) {
    Players p;
    try {
        p.servers.push_back(std::make_unique<servertest::TestServer>(backend, 16, Unthrottled));
        std::string address = p.servers.front()->DatabaseAddress(), key = p.servers.front()->KeyHex();
        for (int i = 1; i < servers; ++i)
            p.servers.push_back(std::make_unique<servertest::TestServer>(backend, 16, [&](server::ServerOptions& o) {
                Unthrottled(o);
                o.database = address;
                o.payloadKeyHex = key;
            }));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return std::nullopt;
    }
    p.tokens.resize(static_cast<size_t>(clients));
    for (auto& t : p.tokens) t = p.servers.front()->Register();
    p.servers.front()->Db().Transaction([&](server::DbConnection& c) {
        c.Exec("INSERT INTO ledger (account_id, kind, amount, reason, at_ms) SELECT id, 'strength', 1000000,"
               " 'bench', 0 FROM accounts");
    });
    return p;
}

void ServerCase(benchmark::State& state, const char* name, const std::string& backend, const std::string& path,
                int servers = 1, int clients = ClientThreads) {
    std::optional<Players> p = StartPlayers(state, backend, servers, clients);
    if (!p) return;
    servertest::TestServer& s = *p->servers.front();
    auto body = [&](int t, int) {
        nlohmann::json f = s.Common(p->tokens[static_cast<size_t>(t)]);
        if (path == "/orb/gonext") f["RewardId"] = 0;
        return s.Seal(f);
    };
    Result r;
    for (auto _ : state) r = Drive(p->Ports(), clients, path, body);
    Report(state, r, name);
}

void BM_SqliteLogin(benchmark::State& state) { ServerCase(state, __func__, "sqlite", "/orb/login"); }
void BM_SqliteGonext(benchmark::State& state) { ServerCase(state, __func__, "sqlite", "/orb/gonext"); }
void BM_PostgresLogin(benchmark::State& state) { ServerCase(state, __func__, "postgresql", "/orb/login"); }
void BM_PostgresGonext(benchmark::State& state) { ServerCase(state, __func__, "postgresql", "/orb/gonext"); }
void BM_PostgresFsyncGonext(benchmark::State& state) { ServerCase(state, __func__, "postgresql-fsync", "/orb/gonext"); }
// One server and three on one database, the same 24 clients spread over them.
void BM_PostgresGonext24Clients1Server(benchmark::State& state) {
    ServerCase(state, __func__, "postgresql", "/orb/gonext", 1, 24);
}
void BM_PostgresGonext24Clients3Servers(benchmark::State& state) {
    ServerCase(state, __func__, "postgresql", "/orb/gonext", 3, 24);
}

// 16,000 ledger rows in one INSERT, one transaction: the balance follows them once.
void BulkGrant(benchmark::State& state, const std::string& backend) {
    std::optional<Players> p = StartPlayers(state, backend, 1, 1);
    if (!p) return;
    bool pg = backend != "sqlite";
    for (auto _ : state) {
        p->servers.front()->Db().Transaction([&](server::DbConnection& c) {
            c.Exec(pg ? "INSERT INTO ledger (account_id, kind, amount, reason, at_ms)"
                        " SELECT 1, 'coins', 1, 'grant', 0 FROM generate_series(1, 16000)"
                      : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16000)"
                        " INSERT INTO ledger (account_id, kind, amount, reason, at_ms) SELECT 1, 'coins', 1, 'grant', 0 FROM n");
        });
    }
}
void BM_SqliteBulkGrant16k(benchmark::State& state) { BulkGrant(state, "sqlite"); }
void BM_PostgresBulkGrant16k(benchmark::State& state) { BulkGrant(state, "postgresql"); }

// A connection from loopback that the benchmark keeps open (and writes to now and then).
int OpenConnection(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// 200 clients trickling a request a byte a second and 5,000 idle connections, held open while
// logins on fresh connections probe the server: each probe's latency.
void BM_ProbesBesideSlowAndIdleClients(benchmark::State& state) {
    constexpr int slowClients = 200, idleClients = 5000, probes = 50;
    std::unique_ptr<servertest::TestServer> s;
    try {
        s = std::make_unique<servertest::TestServer>("sqlite", 16, [](server::ServerOptions& o) {
            // Held for the whole measurement: the server must not get rid of them by its time-outs.
            o.headerSeconds = o.keepAliveSeconds = 600;
            o.maxConnectionsPerClient = 100000;
            Unthrottled(o);
        });
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    std::string token = s->Register();
    std::vector<int> slow, idle;
    for (int i = 0; i < slowClients; ++i) slow.push_back(OpenConnection(s->Port()));
    for (int i = 0; i < idleClients; ++i) idle.push_back(OpenConnection(s->Port()));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string request = "POST /orb/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n";
        for (size_t at = 0; !done; ++at) {
            for (int fd : slow) (void)!::send(fd, &request[at % request.size()], 1, MSG_NOSIGNAL);
            for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int i = 0; i < 200 && s->Server().Http().OpenConnections() < slowClients + idleClients; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int held = s->Server().Http().OpenConnections();
    Result r;
    for (auto _ : state) {
        std::vector<double> latencies;
        int failures = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < probes; ++i) {
            httplib::Client c("127.0.0.1", s->Port());
            c.set_read_timeout(5);
            auto t0 = std::chrono::steady_clock::now();
            auto res = c.Post("/orb/login", s->Seal(s->Common(token)), "text/plain");
            latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            if (!res || res->status != 200) ++failures;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r = Summarise(latencies, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                      failures);
    }
    state.counters["held_connections"] = held;
    Report(state, r, __func__);
    done = true;
    trickle.join();
    for (int fd : slow) ::close(fd);
    for (int fd : idle) ::close(fd);
}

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

void PrintRatios() {
    auto at = [](const char* name) {
        auto it = results.find(name);
        return it == results.end() ? Result{} : it->second;
    };
    Result bare = at("BM_BareHandler");
    std::printf("\n%u cores. Ratios to the bare handler of the same HTTP layer (8 clients):\n",
                std::thread::hardware_concurrency());
    std::printf("%-50s %12s %8s %10s %10s\n", "case", "req/s", "x bare", "p99 us", "failures");
    for (const auto& [name, r] : results)
        std::printf("%-50s %12.0f %8.2f %10.0f %10d\n", name.c_str(), r.perSecond,
                    bare.perSecond > 0 ? r.perSecond / bare.perSecond : 0.0, r.p99us, r.failures);
    Result one = at("BM_PostgresGonext24Clients1Server");
    Result three = at("BM_PostgresGonext24Clients3Servers");
    if (one.perSecond > 0) std::printf("3 servers / 1 server on PostgreSQL: %.2f\n", three.perSecond / one.perSecond);
}

} // namespace

BENCHMARK(BM_BareHandler)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteLogin)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteGonext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresLogin)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresGonext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresFsyncGonext)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresGonext24Clients1Server)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresGonext24Clients3Servers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteBulkGrant16k)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostgresBulkGrant16k)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProbesBesideSlowAndIdleClients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GcmOpenOfALoginBody);
BENCHMARK(BM_GcmSealOfALoginBody);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
