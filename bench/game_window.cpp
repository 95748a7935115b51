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
#include "bench/LevelScene.h"
#include "bench/OffscreenGl.h"
#include "engine/core/Node.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Renderer.h"
#include "game/board/ItemManager.h"
#include "game/net/UserInfo.h"
#include "game/screens/GameWindow.h"
#include "game/screens/SuccessWindow.h"
#include "game/ui/UIManager.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <vector>

namespace {

using bench::Percentile;
using bench::ThreadCpuMs;

constexpr int W = 540, H = 960;
constexpr int LargestLevel = 120;
// The episode ends with the level's pass, or after this much play.
constexpr double PlayLimit = 90;

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
    GameController* gc = bench::OpenScene(rt, true);
    bench::StartLevel(*gc, LargestLevel);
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
    bench::QuietDevice(W, H);
    PlayerData::IsGuidedRemind().SetValue(true);
    PlayerData::IsGuidedFreeze().SetValue(true);
    UserInfo::N1 = 1; // nothing is reported to a server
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
    if (!bench::FindAssets(state))
        return;
    Setup();
    Frames frames;
    for (auto _ : state)
        Episode(nullptr, frames);
    Report(state, frames);
}

void InPlayDrawn(benchmark::State& state) {
    if (!bench::FindAssets(state))
        return;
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
