// A level's drop as the game runs it, headless on one core: the shipped scene, the bag flying in,
// wandering and shaking its batches out, the items falling into the walled play area and coming to
// rest. Every frame is the whole frame (board input step, item updates, physics, routines, tweens,
// animators); the figures are the median, the 99th percentile and the worst frame of the episode,
// in milliseconds: of wall time (median_ms, p99_ms, max_ms) and of the thread's CPU time
// (cpu_median_ms, cpu_p99_ms), which a busy machine's scheduling does not inflate.
//
//   Level120  the largest shipped level (51 items), composed as the game composes it
//   Items/N   N items of N/3 kinds spread over the item table (30 to 90)
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Screen.h"
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/board/Terrain.h"
#include "game/flow/GameController.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/persistence/PlayerData.h"
#include "game/tables/GameData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int LargestLevel = 120;
// After the bag has left, the episode runs until every item rests, at most this long.
constexpr double RestLimit = 8.0;

bool FindAssets() {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    fs::path resources = exe.parent_path().parent_path() / "share" / "trayfall" / "Resources";
    if (!fs::is_directory(resources, ec))
        return false;
    engine::Resources::SetRoot(resources);
    return true;
}

std::vector<int> SpreadIds(int count) {
    std::vector<int> kinds;
    for (auto& [id, info] : GameData::ItemInfoDic())
        kinds.push_back(id);
    int wanted = count / 3;
    std::vector<int> ids;
    for (int k = 0; k < wanted; ++k) {
        int id = kinds[static_cast<size_t>(k) * kinds.size() / static_cast<size_t>(wanted)];
        ids.insert(ids.end(), {id, id, id});
    }
    return ids;
}

bool AtRest(const ItemManager& board) {
    for (const Item* item : board.items)
        if (item->itemRigidbody && !item->itemRigidbody->IsSleeping() &&
            item->itemRigidbody->Velocity().SqrMagnitude() > 0.05f * 0.05f)
            return false;
    return true;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One drop from the first frame of the level to rest; appends each frame's milliseconds.
void Episode(int items, std::vector<double>& frameMs, std::vector<double>& cpuMs) {
    engine::Runtime rt;
    rt.SetManualDelta(1.0f / 60);
    engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
    engine::Resources::Load<engine::PrefabAsset>("Scenes/Game")->Instantiate();
    rt.RunFrames(1);
    GameController* gc = GameController::Instance();
    gc->InitGame();
    ItemManager* board = gc->itemManager.Get();
    if (items == 0) {
        PlayerData::CurLevel().SetValue(LargestLevel);
        gc->GameStart();
    } else {
        gc->terrain->GameStart();
        gc->State = GameState::Gaming;
        board->createItemIds = SpreadIds(items);
        board->Create();
    }
    auto frame = [&] {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ThreadCpuMs();
        rt.RunFrames(1);
        cpuMs.push_back(ThreadCpuMs() - c0);
        frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    };
    while (board->isDropping)
        frame();
    double left = engine::Time::TimeSinceStart();
    while (!AtRest(*board) && engine::Time::TimeSinceStart() - left < RestLimit)
        frame();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void Drop(benchmark::State& state) {
    if (!FindAssets()) {
        state.SkipWithError("no assets beside the program (build the project first)");
        return;
    }
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG); // as the game runs: the missing screens stay quiet
    engine::PlayerPrefs::UseInMemory();
    engine::Screen::SetSize(540, 960);
    engine::Random::InitState(11);
    int items = static_cast<int>(state.range(0));
    std::vector<double> frameMs, cpuMs;
    for (auto _ : state)
        Episode(items, frameMs, cpuMs);
    state.counters["frames"] = static_cast<double>(frameMs.size()) / static_cast<double>(state.iterations());
    state.counters["median_ms"] = Percentile(frameMs, 0.5);
    state.counters["p99_ms"] = Percentile(frameMs, 0.99);
    state.counters["max_ms"] = Percentile(frameMs, 1.0);
    state.counters["cpu_median_ms"] = Percentile(cpuMs, 0.5);
    state.counters["cpu_p99_ms"] = Percentile(cpuMs, 0.99);
}

} // namespace

BENCHMARK(Drop)->Name("Level120")->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Drop)->Name("Items")->Arg(30)->Arg(51)->Arg(60)->Arg(75)->Arg(90)->Iterations(3)->Unit(
    benchmark::kMillisecond);

BENCHMARK_MAIN();
