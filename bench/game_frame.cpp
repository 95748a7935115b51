// The game's own frame at rest: the shipped scene booted headless (in-memory save, the desktop
// host) until its loading screen stands, then frames with nothing to do. Reports the time and the
// allocations of a frame with the null renderer (what a headless run draws) and with the GL
// renderer on the software rasteriser (the window's frame without its swap), and a digest of the
// first frame at rest (its draw lists headless, its pixels with GL) to compare builds by.
// Needs the build's assets: $TRAYFALL_ASSETS, else share/trayfall beside the program's bin/ folder.
#include "app/HostOptions.h"
#include "bench/AllocationCounter.h"
#include "bench/Digest.h"
#include "bench/OffscreenGl.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/render/Renderer.h"
#include "game/flow/GameEntry.h"
#include "host/DesktopHost.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int W = 540, H = 960;

fs::path AssetsDir() {
    const char* env = std::getenv("TRAYFALL_ASSETS");
    return env ? fs::path(env) : fs::canonical("/proc/self/exe").parent_path().parent_path() / "share" / "trayfall";
}

// The scene and boot of the game program, drawn by `renderer` at the end of every frame.
struct BootedGame {
    fs::path dataDir = fs::temp_directory_path() / ("trayfall-bench-" + std::to_string(getpid()));
    engine::Runtime rt;
    std::shared_ptr<host::DesktopHost> desktopHost;
    bool ok = false;

    explicit BootedGame(engine::Renderer& renderer) {
        engine::Resources::SetRoot(AssetsDir() / "Resources");
        engine::Random::InitState(1);
        engine::PlayerPrefs::UseInMemory();
        fs::create_directories(dataDir);
        desktopHost = StartDesktopHost({}, dataDir.string(), rt);
        auto scene = engine::Resources::Load<engine::PrefabAsset>("Scenes/Game");
        if (!scene)
            return;
        scene->Instantiate();
        GameEntry::Instance();
        rt.AddHook(engine::FrameHook::Render, [this, &renderer](float) { renderer.Render(rt, W, H); }, 1000);
        rt.RunFor(10.0); // the boot and the loading screen's fill
        ok = true;
    }
    ~BootedGame() {
        desktopHost->Shutdown();
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
};

void Measure(benchmark::State& state, BootedGame& game, engine::Renderer& renderer, bool finishGl,
             double digest) {
    if (!game.ok) {
        state.SkipWithError("the shipped scene \"Scenes/Game\" is missing (build the assets)");
        return;
    }
    state.counters["digest"] = digest;
    uint64_t allocs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        game.rt.Frame(1.0f / 60.0f);
        allocs += scope.Count();
        if (finishGl) {
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
    }
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.counters["uiElements"] = renderer.Stats().uiElements;
    state.counters["drawCalls"] = renderer.Stats().drawCalls;
}

void BM_IdleFrameHeadless(benchmark::State& state) {
    engine::NullRenderer renderer;
    BootedGame game(renderer);
    bench::Digest digest;
    digest.AddLists(renderer.LastScene().canvases, renderer.LastScene().canvasCount);
    Measure(state, game, renderer, false, digest.Value());
}
BENCHMARK(BM_IdleFrameHeadless)->Unit(benchmark::kMicrosecond);

// The rasteriser's own work is left out (the GL queue is drained outside the timing).
void BM_IdleFrameWithGLRenderer(benchmark::State& state) {
    static bench::OffscreenGl gl(W, H);
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    BootedGame game(*gl.renderer);
    bench::Digest digest;
    std::vector<uint8_t> pixels = gl.renderer->ReadPixels(W, H);
    digest.Add(pixels.data(), pixels.size());
    Measure(state, game, *gl.renderer, true, digest.Value());
}
BENCHMARK(BM_IdleFrameWithGLRenderer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
