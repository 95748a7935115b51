// A level in play as the game runs it, on one core: the shipped scene and window bundle, the largest
// shipped level dropped onto a full board, the in-game screen over it, and the automatic player
// tapping a triple's items every 0.6 s, so removal stars fly to the counter, the clock ticks and, at
// the end, the time stars fly. Each frame is timed in parts, on the main thread's CPU clock:
//
//   own_*     our own code: the frame (input step, board, screen, physics, routines, tweens,
//             animators) plus gathering the scene and building and batching the canvases (what the
//             GL renderer does before it issues commands, done here by the null renderer)
//   gl_*      the same frame drawn by the GL renderer on the software rasteriser (SDL offscreen,
//             Mesa llvmpipe): the driver's share is the renderer's time beyond the gathering, plus
//             the wait for the rasteriser (glFinish) and the swap
//
// Figures are the median and the 99th percentile over every frame of the episode, in milliseconds.
// star_frames is the share of frames with at least one star in flight.
#include "app/AutoPlayer.h"
#include "bench/OffscreenGl.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Physics.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/screens/GameWindow.h"
#include "game/screens/SuccessWindow.h"
#include "game/ui/UIManager.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int W = 540, H = 960;
constexpr int LargestLevel = 120;
// The episode ends with the level's pass, or after this much play.
constexpr double PlayLimit = 90;

bool FindAssets() {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    fs::path resources = exe.parent_path().parent_path() / "share" / "trayfall" / "Resources";
    if (!fs::is_directory(resources, ec))
        return false;
    engine::Resources::SetRoot(resources);
    return true;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// An offscreen GL context of the game's window size.
struct Gl : bench::OffscreenGl {
    Gl() : OffscreenGl(W, H) {}
};

struct Frames {
    std::vector<double> own, gl, driver, finish;
    int withStars = 0;
};

// One level from the end of its drop to its pass.
void Episode(Gl* gl, Frames& out) {
    engine::Runtime rt;
    rt.SetManualDelta(1.0f / 60);
    engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
    engine::Resources::Load<engine::PrefabAsset>("Scenes/Game")->Instantiate();
    rt.RunFrames(1);
    AssetBundleManager::Instance()->Load();
    rt.RunUntil([] { return AssetBundleManager::Instance()->IsInited(); }, 10);
    GameController* gc = GameController::Instance();
    gc->InitGame();
    PlayerData::CurLevel().SetValue(LargestLevel);
    gc->GameStart();
    ItemManager* board = gc->itemManager.Get();
    rt.RunUntil([&] { return !board->isDropping; }, 60);
    rt.RunFor(1.0); // the bag leaves, the board settles
    engine::Node::Create("Player")->AddComponent<AutoPlayer>();
    auto* ui = UIFrameWork::UIManager::Instance();
    auto* game = ui->GetWindow<GameWindow>(GameWindow::Name);
    engine::NullRenderer gather;
    double start = engine::Time::TimeSinceStart();
    while (!ui->IsShowWindow(SuccessWindow::Name) && engine::Time::TimeSinceStart() - start < PlayLimit) {
        double c0 = ThreadCpuMs();
        rt.RunFrames(1);
        double c1 = ThreadCpuMs();
        gather.Render(rt, W, H);
        double c2 = ThreadCpuMs();
        out.own.push_back(c2 - c0);
        if (gl) {
            gl->renderer->Render(rt, W, H);
            double c3 = ThreadCpuMs();
            double w0 = WallMs();
            glFinish();
            SDL_GL_SwapWindow(gl->window);
            double finish = WallMs() - w0;
            out.gl.push_back((c1 - c0) + (c3 - c2));
            out.driver.push_back((c3 - c2) - (c2 - c1) + finish);
            out.finish.push_back(finish);
        }
        if (!game->startEffects.empty())
            ++out.withStars;
    }
}

void Setup() {
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG); // as the game runs
    engine::PlayerPrefs::UseInMemory();
    PlayerData::IsGuidedRemind().SetValue(true);
    PlayerData::IsGuidedFreeze().SetValue(true);
    UserInfo::N1 = 1; // nothing is reported to a server
    engine::Screen::SetSize(W, H);
    engine::Random::InitState(11);
}

void Report(benchmark::State& state, const Frames& f) {
    state.counters["frames"] = static_cast<double>(f.own.size()) / static_cast<double>(state.iterations());
    state.counters["star_frames"] = f.own.empty() ? 0 : static_cast<double>(f.withStars) / f.own.size();
    state.counters["own_median_ms"] = Percentile(f.own, 0.5);
    state.counters["own_p99_ms"] = Percentile(f.own, 0.99);
    if (!f.gl.empty()) {
        state.counters["gl_frame_median_ms"] = Percentile(f.gl, 0.5);
        state.counters["gl_frame_p99_ms"] = Percentile(f.gl, 0.99);
        state.counters["driver_median_ms"] = Percentile(f.driver, 0.5);
        state.counters["driver_p99_ms"] = Percentile(f.driver, 0.99);
        state.counters["finish_median_ms"] = Percentile(f.finish, 0.5);
    }
}

void InPlay(benchmark::State& state) {
    if (!FindAssets()) {
        state.SkipWithError("no assets beside the program (build the project first)");
        return;
    }
    Setup();
    Frames frames;
    for (auto _ : state)
        Episode(nullptr, frames);
    Report(state, frames);
}

void InPlayDrawn(benchmark::State& state) {
    if (!FindAssets()) {
        state.SkipWithError("no assets beside the program (build the project first)");
        return;
    }
    static Gl gl;
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Setup();
    Frames frames;
    for (auto _ : state)
        Episode(&gl, frames);
    Report(state, frames);
}

} // namespace

BENCHMARK(InPlay)->Name("LevelInPlay/OwnCode")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(InPlayDrawn)->Name("LevelInPlay/DrawnOnLlvmpipe")->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
