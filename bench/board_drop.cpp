// A level's drop as the game runs it, headless on one core: the shipped scene, the bag flying in,
// wandering and shaking its batches out, the items falling into the walled play area and coming to
// rest. Every frame is the whole frame (board input step, item updates, physics, routines, tweens,
// animators); the figures are the median, the 99th percentile and the worst frame of the episode,
// in milliseconds: of wall time (median_ms, p99_ms, max_ms) and of the thread's CPU time
// (cpu_median_ms, cpu_p99_ms), which a busy machine's scheduling does not inflate.
//
//   Level120  the largest shipped level (51 items), composed as the game composes it
//   Items/N   N items of N/3 kinds spread over the item table (30 to 90)
#include "bench/LevelScene.h"
#include "engine/core/Node.h"
#include "engine/physics/Rigidbody.h"
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/board/Terrain.h"
#include "game/tables/GameData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using bench::Percentile;
using bench::ThreadCpuMs;

constexpr int LargestLevel = 120;
// After the bag has left, the episode runs until every item rests, at most this long.
constexpr double RestLimit = 8.0;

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

// One drop from the first frame of the level to rest; appends each frame's milliseconds.
void Episode(int items, std::vector<double>& frameMs, std::vector<double>& cpuMs) {
    engine::Runtime rt;
    GameController* gc = bench::OpenScene(rt, false);
    ItemManager* board = gc->itemManager.Get();
    if (items == 0) {
        bench::StartLevel(*gc, LargestLevel);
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

void Drop(benchmark::State& state) {
    if (!bench::FindAssets(state))
        return;
    bench::QuietDevice(540, 960); // no log: the screens this scene lacks stay quiet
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
