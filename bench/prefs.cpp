// The preference store under a typed value: an IntData read and write on a real store file (WAL,
// each write its own committed transaction), and on the in-memory store for comparison. Besides
// the mean, each run reports the median and the 99th percentile of single operations (p50_us,
// p99_us).
#include "engine/io/Prefs.h"
#include "game/persistence/PrefsData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A store file in a fresh temporary folder for the length of one benchmark.
class FileStore {
public:
    FileStore() {
        std::string pattern = (fs::temp_directory_path() / "trayfall-bench-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        engine::PlayerPrefs::OpenFile(dir_ / engine::PlayerPrefs::FileName);
    }
    ~FileStore() {
        engine::PlayerPrefs::Close();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_;
};

void Report(benchmark::State& state, std::vector<double>& samplesUs) {
    if (samplesUs.empty())
        return;
    std::sort(samplesUs.begin(), samplesUs.end());
    state.counters["p50_us"] = samplesUs[samplesUs.size() / 2];
    state.counters["p99_us"] = samplesUs[std::min(samplesUs.size() - 1, samplesUs.size() * 99 / 100)];
}

template <class Op> void Measure(benchmark::State& state, Op&& op) {
    std::vector<double> samples;
    samples.reserve(1 << 20);
    int i = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        op(i++);
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    Report(state, samples);
}

void BM_IntDataRead_File(benchmark::State& state) {
    FileStore store;
    IntData coins("CoinCount", 100);
    coins.SetValue(250);
    Measure(state, [&](int) { benchmark::DoNotOptimize(coins.Value()); });
}
BENCHMARK(BM_IntDataRead_File)->Unit(benchmark::kMicrosecond);

void BM_IntDataWrite_File(benchmark::State& state) {
    FileStore store;
    IntData coins("CoinCount", 100);
    Measure(state, [&](int i) { coins.SetValue(i); });
}
BENCHMARK(BM_IntDataWrite_File)->Unit(benchmark::kMicrosecond);

void BM_IntDataRead_Memory(benchmark::State& state) {
    engine::PlayerPrefs::UseInMemory();
    IntData coins("CoinCount", 100);
    coins.SetValue(250);
    Measure(state, [&](int) { benchmark::DoNotOptimize(coins.Value()); });
    engine::PlayerPrefs::Close();
}
BENCHMARK(BM_IntDataRead_Memory)->Unit(benchmark::kMicrosecond);

void BM_IntDataWrite_Memory(benchmark::State& state) {
    engine::PlayerPrefs::UseInMemory();
    IntData coins("CoinCount", 100);
    Measure(state, [&](int i) { coins.SetValue(i); });
    engine::PlayerPrefs::Close();
}
BENCHMARK(BM_IntDataWrite_Memory)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
