// A soak of the whole game in one process: the player program (trayfall --autoplay --soak N) plays
// 1,000 levels headless from the loading screen on, through the main screen and the result screens,
// against the built-in server, as fast as one core allows. The tables hold fewer levels than that
// (120 today): the soak plays them over and over — once the last level is won, the save's next
// level goes back to level 1 (--soak), so 1,000 levels are eight rounds of 120 and 40 of a ninth;
// the server's account level keeps counting up.
//
//   peak_rss_at_N_mb   the process's peak resident set (VmHWM) when level N has ended
//   growth_after_100   (peak at the last level − peak at level 100) / peak at level 100; the goal
//                      is under 10 %
//   rss_at_N_mb        the resident set then (the peak may stand from the start's loading)
//   frame_p99_us, frame_median_us       the engine's own measure of each whole frame (its work, not
//                      the frame clock), over every frame from the end of level 1 on: levels, the
//                      screens between them, the waits for energy
//   play_frame_p99_us  the same over the frames with a level in play
//   levels_per_s       levels over the wall time of the run
//
// SOAK_LEVELS sets another count (say 120 for a quick look). Run it on one core:
//   taskset -c 3 build/release/bin/bench_autoplay_soak
#include "app/GameApp.h"
#include "app/LevelReport.h"
#include "engine/core/Runtime.h"
#include "game/flow/GameController.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Kilobytes of a "VmHWM:"-style line of /proc/self/status.
double StatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size()));
    return 0;
}

// Frame times in whole microseconds up to 1 s, counted in place: the soak's own bookkeeping must not
// grow with the run it measures.
class Histogram {
public:
    void Add(double us) {
        size_t i = us < 0 ? 0 : static_cast<size_t>(us);
        ++counts_[std::min(i, counts_.size() - 1)];
        ++total_;
    }
    double Percentile(double fraction) const {
        uint64_t rank = static_cast<uint64_t>(fraction * static_cast<double>(total_) + 0.999999);
        uint64_t seen = 0;
        for (size_t i = 0; i < counts_.size(); ++i)
            if ((seen += counts_[i]) >= rank && rank > 0)
                return static_cast<double>(i);
        return 0;
    }
    uint64_t Total() const { return total_; }

private:
    std::vector<uint64_t> counts_ = std::vector<uint64_t>(1'000'001);
    uint64_t total_ = 0;
};

void Soak(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    const std::array<int, 3> marks{10, 100, levels};
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    for (auto _ : state) {
        std::string pattern = (fs::temp_directory_path() / "trayfall-soak-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            state.SkipWithError("no temporary folder");
            return;
        }
        AppOptions options;
        options.headless = true;
        options.autoplay = true;
        options.soak = levels;
        options.seed = 1;
        options.dataDir = pattern;

        Histogram all, play;
        std::vector<double> peaks, resident;
        int ended = 0;
        int hook = 0;
        options.onLevelEnd = [&](const LevelEnding&) {
            ++ended;
            engine::Runtime& rt = engine::Runtime::Current();
            if (ended == 1) {
                // A frame's timings are complete once it has ended: each is taken at the next start.
                hook = rt.AddHook(engine::FrameHook::Events, [&rt, &all, &play](float) {
                    double us = rt.Timings().total;
                    all.Add(us);
                    if (GameController::HasInstance() && GameController::Instance()->State == GameState::Gaming)
                        play.Add(us);
                });
            }
            while (peaks.size() < marks.size() && ended == marks[peaks.size()]) {
                peaks.push_back(StatusKb("VmHWM:") / 1024);
                resident.push_back(StatusKb("VmRSS:") / 1024);
            }
        };
        std::ostringstream out;
        auto start = std::chrono::steady_clock::now();
        int rc = RunGame(options, exe, out);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (void)hook; // the runtime, and its hooks, ended with the run
        ClearRunState();
        fs::remove_all(pattern, ec);
        if (rc != 0 || ended < levels || peaks.size() < marks.size()) {
            state.SkipWithError(("the soak stopped after " + std::to_string(ended) + " levels").c_str());
            return;
        }
        state.counters["levels"] = ended;
        state.counters["peak_rss_at_10_mb"] = peaks[0];
        state.counters["peak_rss_at_100_mb"] = peaks[1];
        state.counters["peak_rss_at_" + std::to_string(levels) + "_mb"] = peaks[2];
        state.counters["growth_after_100"] = (peaks[2] - peaks[1]) / peaks[1];
        for (size_t i = 0; i < marks.size(); ++i)
            state.counters["rss_at_" + std::to_string(marks[i]) + "_mb"] = resident[i];
        state.counters["frames"] = static_cast<double>(all.Total());
        state.counters["frame_median_us"] = all.Percentile(0.5);
        state.counters["frame_p99_us"] = all.Percentile(0.99);
        state.counters["play_frame_p99_us"] = play.Percentile(0.99);
        state.counters["levels_per_s"] = ended / wall;
    }
}

int SoakLevels() {
    const char* env = std::getenv("SOAK_LEVELS");
    int n = env ? std::atoi(env) : 0;
    return n >= 100 ? n : 1000;
}

} // namespace

BENCHMARK(Soak)->Name("AutoplaySoak")->Arg(SoakLevels())->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
