// The host bridge's two paths: a synchronous call by name through a checked method table (asked on
// every tap of a video button), and callbacks queued from another thread and delivered in a frame.
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/host/MessageTarget.h"
#include "engine/host/MethodTable.h"

#include <benchmark/benchmark.h>

namespace {
using namespace engine;
using namespace engine::host;

class TableHost : public HostObject {
public:
    TableHost() {
        table.Define("isRewardedAdReady", {}, ResultKind::Bool,
                     [](std::span<const HostArg>) { return HostResult{true}; });
        table.Define("logEvent", {ArgKind::Text, ArgKind::Text}, ResultKind::Void,
                     [](std::span<const HostArg>) { return HostResult{}; });
    }
    HostResult Invoke(const std::string& m, std::span<const HostArg> a, ResultKind k) override {
        return table.Dispatch(m, a, k);
    }
    MethodTable table;
};

class Sink : public Component, public MessageTarget {
public:
    bool ReceiveMessage(std::string_view, const std::string&) override {
        ++count;
        return true;
    }
    int64_t count = 0;
};

void BM_CallBool(benchmark::State& state) {
    TableHost host;
    for (auto _ : state)
        benchmark::DoNotOptimize(CallBool(host, "isRewardedAdReady"));
}
BENCHMARK(BM_CallBool);

void BM_CallWithTexts(benchmark::State& state) {
    TableHost host;
    for (auto _ : state)
        Call(host, "logEvent", "click_hint", R"({"placement":"time_out"})");
}
BENCHMARK(BM_CallWithTexts);

// Queueing one callback (what a host thread pays per message).
void BM_SendMessage(benchmark::State& state) {
    HostTransport::Reset();
    for (auto _ : state) {
        HostTransport::SendMessage("CrossAndroidObject", "OnRewardedAdLoadState", "true");
        if (HostTransport::PendingCount() > 4096) {
            state.PauseTiming();
            HostTransport::Reset();
            state.ResumeTiming();
        }
    }
    HostTransport::Reset();
}
BENCHMARK(BM_SendMessage);

// One frame that delivers N queued callbacks to the bridge object among 20 other scene roots.
void BM_DeliverPerFrame(benchmark::State& state) {
    HostTransport::Reset();
    Runtime rt;
    for (int i = 0; i < 20; ++i)
        Node::Create("Other" + std::to_string(i));
    auto* sink = Node::Create("CrossAndroidObject")->AddComponent<Sink>();
    HostTransport::Attach(rt);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            HostTransport::SendMessage("CrossAndroidObject", "OnUserRewarded", "");
        state.ResumeTiming();
        rt.RunFrames(1);
    }
    state.SetItemsProcessed(sink->count);
    HostTransport::Reset();
}
BENCHMARK(BM_DeliverPerFrame)->Arg(0)->Arg(1)->Arg(16)->Arg(256);

} // namespace

BENCHMARK_MAIN();
