// Frame overhead of the core: N active nodes with two updating components each, plus 200 routines
// waiting (half on the next frame, half on seconds that never pass), with the allocations per frame.
#include "bench/AllocationCounter.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <benchmark/benchmark.h>

namespace {
using namespace engine;

class Spinner : public Component {
public:
    float angle = 0;
    void Update() override { angle += Time::DeltaTime() * 90.0f; }
};
class Counter : public Component {
public:
    int frames = 0;
    void Update() override { ++frames; }
};
class Waiter : public Component {
public:
    Routine EveryFrame() {
        for (;;) co_await NextFrame();
    }
    Routine Long() { co_await WaitForSeconds(1e9f); }
};

void BM_Frame(benchmark::State& state) {
    Runtime rt;
    int nodes = static_cast<int>(state.range(0));
    for (int i = 0; i < nodes; ++i) {
        Node* n = Node::Create("n");
        n->AddComponent<Spinner>();
        n->AddComponent<Counter>();
    }
    Node* holder = Node::Create("routines");
    auto* w = holder->AddComponent<Waiter>();
    for (int i = 0; i < 100; ++i) {
        w->StartRoutine(w->EveryFrame());
        w->StartRoutine(w->Long());
    }
    // A hook of each kind, as the engine's modules add them.
    for (FrameHook hook : {FrameHook::Events, FrameHook::FixedStep, FrameHook::Animate, FrameHook::Render})
        rt.AddHook(hook, [](float) {});
    rt.RunFrames(2); // Start has run for all
    uint64_t allocs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        rt.Frame(1.0f / 60.0f);
        allocs += scope.Count();
    }
    state.SetItemsProcessed(state.iterations() * nodes * 2);
    state.counters["nodes"] = nodes;
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
