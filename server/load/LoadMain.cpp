// trayfall-load: players that speak the server API to a server or a load balancer in front of
// several (register, login, gonext, reward, spin), each on a keep-alive connection of its own,
// for a given time. A request that gets no answer (or a status that is not the rules' own 200 or
// 409) is sent again as it stood: paying requests are idempotent, so a pass whose first try did
// land is refused on the second, and the player counts it as unknown. At the end it writes, per
// account, the passes and spins the server acknowledged and those whose outcome it never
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
#include <thread>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<long> answered{0}, unanswered{0};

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
        (rules ? answered : unanswered)++;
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

class Player {
public:
    Player(const std::string& target, const engine::crypto::Aes256Key& key, Clock::time_point end)
        : wire_(target, key), end_(end) {}

    Tally Play() {
        if (!Register()) return tally_;
        for (int step = 0; Clock::now() < end_; ++step) {
            if (strength_ > 0) LevelStart();
            Pay("/orb/reward", "LvRwd", tally_.passes, tally_.passesUnknown);
            if (step % 4 == 3 && spinsLeft_ > 0) Pay("/orb/spin", "SpinRwd", tally_.spins, tally_.spinsUnknown);
            if (step % 16 == 15) Login();
        }
        return tally_;
    }

private:
    json Common() const { return {{"Ver", "1.0.0"}, {"Token", token_}, {"Ts", 0}}; }
    bool Open() const { return Clock::now() < end_; }
    static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

    bool Register() {
        while (Open()) {
            Reply r = wire_.Post("/orb/register", {{"N1", 1}, {"Ver", "1.0.0"}, {"Ts", 0}, {"Cc", "US"}});
            if (r.status == 200 && r.body.is_object()) {
                std::string joined = r.body.value("Token", "");
                tally_.account = std::stoll(joined.substr(0, joined.find('.')));
                token_ = joined.substr(joined.find('.') + 1);
                Take(r.body);
                return true;
            }
            Pause();
        }
        return false;
    }
    void Login() {
        while (Open()) {
            Reply r = wire_.Post("/orb/login", Common());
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

    void LevelStart() {
        json f = Common();
        f["RewardId"] = pending_["LvRwd"]["Id"];
        while (Open()) {
            Reply r = wire_.Post("/orb/gonext", f);
            if (r.status == 200) {
                strength_ = r.body.value("Strength", 0);
                return;
            }
            if (r.status == 409) {
                strength_ = 0;
                return;
            }
            Pause();
        }
    }

    // Claims the pending reward `which` ("LvRwd" or "SpinRwd") until the server says yes or no.
    void Pay(const char* path, const char* which, int& acknowledged, int& unknown) {
        json f = Common();
        f["RewardId"] = pending_[which]["Id"];
        if (std::string(which) == "LvRwd") f["Mutiple"] = pending_[which]["Multiple"];
        bool unsure = false;
        while (Open()) {
            Reply r = wire_.Post(path, f);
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
            unsure = true;
            Pause();
        }
        if (unsure) ++unknown;
    }

    Wire wire_;
    Clock::time_point end_;
    Tally tally_;
    std::string token_;
    json pending_ = json::object();
    int strength_ = 0, spinsLeft_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"trayfall-load: players that speak the server API, for load and fault drills"};
    std::string target = "http://127.0.0.1:8080", keyFile, samples, report;
    int players = 32;
    double seconds = 20;
    cli.add_option("--target", target, "origin of the server or load balancer");
    cli.add_option("--players", players, "players, each on a connection of its own")->check(CLI::Range(1, 10000));
    cli.add_option("--seconds", seconds, "how long they play")->check(CLI::Range(0.1, 86400.0));
    cli.add_option("--payload-key-file", keyFile, "file holding the 64-hex payload key")->required();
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
    std::vector<Tally> tallies(static_cast<size_t>(players));
    std::vector<std::thread> threads;
    for (int p = 0; p < players; ++p)
        threads.emplace_back([&, p] { tallies[static_cast<size_t>(p)] = Player(target, *key, end).Play(); });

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
        if (t.account == 0) continue;
        tally << t.account << ',' << t.passes << ',' << t.passesUnknown << ',' << t.spins << ',' << t.spinsUnknown << '\n';
        passes += t.passes;
        unknown += t.passesUnknown;
    }
    std::cout << "trayfall-load: " << answered << " answered, " << unanswered << " unanswered, " << passes
              << " passes acknowledged, " << unknown << " of unknown outcome, in "
              << std::chrono::duration<double>(Clock::now() - start).count() << " s\n";
    return 0;
}
