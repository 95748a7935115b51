// trayfall-load: players that speak the server API to a server or a load balancer in front of
// several. `--register N` signs up N accounts and writes their tokens; a run then plays them, each
// on a keep-alive connection of its own, at most `--rate` requests a second (below the server's
// budget per account): login, then level starts and passes, a wheel spin now and then. A request
// that gets no answer (or a status other than the rules' 200 and 409, or 429 "wait") is sent
// again as it stood: paying requests are idempotent, so a pass whose first try landed is answered
// again, or refused, on the second (the player then counts it as unknown). At the end it writes,
// per account, the passes and spins the server acknowledged and those whose outcome it never
// learnt, which scripts/scale-drill.sh checks against the ledger; every tenth of a second it
// writes the answers of that tenth.
#include "engine/crypto/Aes.h"
#include "engine/crypto/Encoding.h"
#include "engine/crypto/Key.h"

#include <CLI/CLI.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<long> answered{0}, unanswered{0}, throttled{0};

struct Reply {
    int status = 0; // 0: no answer
    json body;
};

// One player's connection and cipher.
class Wire {
public:
    Wire(const std::string& target, const engine::crypto::Aes256Key& key) : client_(target), cipher_(key) {
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);
        client_.set_connection_timeout(2);
        client_.set_read_timeout(10);
    }
    Reply Post(const std::string& path, const json& fields) {
        std::string body = engine::crypto::Base64Encode(cipher_.Seal(fields.dump()));
        auto res = client_.Post(path.c_str(), body, "text/plain");
        Reply r;
        if (res) {
            r.status = res->status;
            r.body = json::parse(res->body, nullptr, false);
        }
        bool rules = r.status == 200 || r.status == 409;
        (rules ? answered : r.status == 429 ? throttled : unanswered)++;
        if (r.status == 429) {
            // Told to wait: nothing was done.
            int seconds = res->has_header("Retry-After") ? std::atoi(res->get_header_value("Retry-After").c_str()) : 1;
            std::this_thread::sleep_for(std::chrono::seconds(std::max(1, seconds)));
        }
        return r;
    }

private:
    httplib::Client client_;
    engine::crypto::AesGcm cipher_;
};

struct Tally {
    int64_t account = 0;
    int passes = 0, passesUnknown = 0, spins = 0, spinsUnknown = 0;
};

struct Account {
    int64_t id = 0;
    std::string token;
};

// Signs up one account (asking again until the server answers).
std::optional<Account> Register(Wire& wire, Clock::time_point end) {
    while (Clock::now() < end) {
        Reply r = wire.Post("/orb/register", {{"N1", 1}, {"Ver", "1.0.0"}, {"Ts", 0}, {"Cc", "US"}});
        if (r.status == 200 && r.body.is_object()) {
            std::string joined = r.body.value("Token", "");
            return Account{std::stoll(joined.substr(0, joined.find('.'))), joined.substr(joined.find('.') + 1)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

class Player {
public:
    Player(const std::string& target, const engine::crypto::Aes256Key& key, Account account, double rate,
           Clock::time_point end)
        : wire_(target, key), token_(std::move(account.token)), end_(end),
          gap_(std::chrono::microseconds(static_cast<long>(1e6 / rate))), next_(Clock::now()) {
        tally_.account = account.id;
    }

    Tally Play() {
        Login();
        for (int step = 0; Open(); ++step) {
            if (strength_ > 0 && LevelStart())
                Pay("/orb/reward", "LvRwd", tally_.passes, tally_.passesUnknown);
            else
                Login(); // out of energy: a player waits; the drill's accounts have plenty
            if (step % 4 == 3 && spinsLeft_ > 0) Pay("/orb/spin", "SpinRwd", tally_.spins, tally_.spinsUnknown);
        }
        return tally_;
    }

private:
    json Common() const { return {{"Ver", "1.0.0"}, {"Token", token_}, {"Ts", 0}}; }
    bool Open() const { return Clock::now() < end_; }
    static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

    // Every request keeps to the player's rate.
    Reply Post(const char* path, const json& fields) {
        std::this_thread::sleep_until(next_);
        next_ = std::max(next_ + gap_, Clock::now() - gap_);
        return wire_.Post(path, fields);
    }

    void Login() {
        while (Open()) {
            Reply r = Post("/orb/login", Common());
            if (r.status == 200 && r.body.is_object()) return Take(r.body);
            Pause();
        }
    }
    void Take(const json& record) {
        pending_["LvRwd"] = record["LvRwd"];
        pending_["SpinRwd"] = record["SpinRwd"];
        strength_ = record.value("Strength", 0);
        spinsLeft_ = record.value("DailyADSpin", 0);
    }

    // Starts the level of the pending reward; false when the server refuses (no energy).
    bool LevelStart() {
        json f = Common();
        f["RewardId"] = pending_["LvRwd"]["Id"];
        while (Open()) {
            Reply r = Post("/orb/gonext", f);
            if (r.status == 200) {
                strength_ = r.body.value("Strength", 0);
                return true;
            }
            if (r.status == 409) {
                strength_ = 0;
                return false;
            }
            Pause();
        }
        return false;
    }

    // Claims the pending reward `which` ("LvRwd" or "SpinRwd") until the server says yes or no.
    void Pay(const char* path, const char* which, int& acknowledged, int& unknown) {
        json f = Common();
        f["RewardId"] = pending_[which]["Id"];
        if (std::string(which) == "LvRwd") f["Mutiple"] = pending_[which]["Multiple"];
        bool unsure = false;
        while (Open()) {
            Reply r = Post(path, f);
            if (r.status == 200 && r.body.is_object()) {
                ++acknowledged;
                pending_[which] = r.body["Rwd"];
                if (r.body.contains("DailyADSpin")) spinsLeft_ = r.body["DailyADSpin"];
                return;
            }
            if (r.status == 409) {
                // Refused: an earlier try of this very request may have been paid.
                if (unsure) ++unknown;
                return Login();
            }
            if (r.status != 429) unsure = true;
            Pause();
        }
        if (unsure) ++unknown;
    }

    Wire wire_;
    std::string token_;
    Clock::time_point end_;
    Clock::duration gap_;
    Clock::time_point next_;
    Tally tally_;
    json pending_ = json::object();
    int strength_ = 0, spinsLeft_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"trayfall-load: players that speak the server API, for load and fault drills"};
    std::string target = "http://127.0.0.1:8080", keyFile, accountsFile, samples, report;
    int signUps = 0;
    double seconds = 20, rate = 15;
    cli.add_option("--target", target, "origin of the server or load balancer");
    cli.add_option("--payload-key-file", keyFile, "file holding the 64-hex payload key")->required();
    cli.add_option("--accounts", accountsFile, "file of the players' accounts: one 'id token' a line")->required();
    cli.add_option("--register", signUps, "sign up this many accounts into --accounts, then stop")
        ->check(CLI::Range(1, 100000));
    cli.add_option("--seconds", seconds, "how long they play")->check(CLI::Range(0.1, 86400.0));
    cli.add_option("--rate", rate, "requests a second of each player at most")->check(CLI::Range(0.1, 1000.0));
    cli.add_option("--samples", samples,
                   "file for one line each tenth of a second: its end in seconds, answered, unanswered");
    cli.add_option("--report", report, "file for the tally: account, passes, passes unknown, spins, spins unknown");
    CLI11_PARSE(cli, argc, argv);

    std::string hex;
    std::ifstream(keyFile) >> hex;
    std::optional<engine::crypto::Aes256Key> key = engine::crypto::Aes256Key::FromHex(hex);
    if (!key) {
        std::cerr << "trayfall-load: " << keyFile << " does not hold a 64-hex payload key\n";
        return 2;
    }
    auto start = Clock::now();
    auto end = start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));

    if (signUps > 0) {
        std::vector<std::optional<Account>> made(static_cast<size_t>(signUps));
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < std::min(signUps, 32); ++t) {
            threads.emplace_back([&] {
                Wire wire(target, *key);
                for (int i; (i = next++) < signUps;) made[static_cast<size_t>(i)] = Register(wire, end);
            });
        }
        for (auto& t : threads) t.join();
        std::ofstream out(accountsFile);
        int n = 0;
        for (const auto& a : made)
            if (a) out << a->id << ' ' << a->token << '\n', ++n;
        std::cout << "trayfall-load: " << n << " accounts signed up\n";
        return n == signUps ? 0 : 1;
    }

    std::vector<Account> accounts;
    std::ifstream in(accountsFile);
    for (Account a; in >> a.id >> a.token;) accounts.push_back(a);
    if (accounts.empty()) {
        std::cerr << "trayfall-load: no accounts in " << accountsFile << "\n";
        return 2;
    }
    std::vector<Tally> tallies(accounts.size());
    std::vector<std::thread> threads;
    for (size_t p = 0; p < accounts.size(); ++p)
        threads.emplace_back([&, p] { tallies[p] = Player(target, *key, accounts[p], rate, end).Play(); });

    std::FILE* out = samples.empty() ? nullptr : std::fopen(samples.c_str(), "w");
    long lastOk = 0, lastFailed = 0;
    for (int tenth = 1; Clock::now() < end; ++tenth) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * tenth));
        long ok = answered, failed = unanswered;
        if (out) {
            std::fprintf(out, "%.1f %ld %ld\n", tenth / 10.0, ok - lastOk, failed - lastFailed);
            std::fflush(out);
        }
        lastOk = ok;
        lastFailed = failed;
    }
    for (auto& t : threads) t.join();
    if (out) std::fclose(out);

    long passes = 0, unknown = 0;
    std::ofstream tally(report.empty() ? "/dev/null" : report);
    for (const Tally& t : tallies) {
        tally << t.account << ',' << t.passes << ',' << t.passesUnknown << ',' << t.spins << ',' << t.spinsUnknown << '\n';
        passes += t.passes;
        unknown += t.passesUnknown;
    }
    std::cout << "trayfall-load: " << answered << " answered, " << unanswered << " unanswered, " << throttled
              << " told to wait, " << passes << " passes acknowledged, " << unknown << " of unknown outcome, in "
              << std::chrono::duration<double>(Clock::now() - start).count() << " s\n";
    return 0;
}
