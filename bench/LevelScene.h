// What the benchmarks of a level share: the shipped assets beside the program, a quiet device with
// an in-memory store, the shipped scene set up as the boot sets it up, a level started as the
// screens start one, and the clocks and percentiles the figures are read with.
#pragma once

#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Physics.h"
#include "engine/render/Screen.h"
#include "game/flow/GameController.h"
#include "game/foundation/AssetBundleManager.h"
#include "game/foundation/Dbg.h"
#include "game/persistence/PlayerData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

namespace bench {

// Points the resources at the assets installed beside the program; without them the benchmark is
// skipped with the reason.
inline bool FindAssets(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    fs::path resources = exe.parent_path().parent_path() / "share" / "trayfall" / "Resources";
    if (!fs::is_directory(resources, ec)) {
        state.SkipWithError("no assets beside the program (build the project first)");
        return false;
    }
    engine::Resources::SetRoot(resources);
    return true;
}

// As the game runs (no log lines), on a fresh in-memory store, a screen of `width`×`height`, and
// the same random draws in every run.
inline void QuietDevice(int width, int height) {
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    engine::PlayerPrefs::UseInMemory();
    engine::Screen::SetSize(width, height);
    engine::Random::InitState(11);
}

// The shipped scene as the boot leaves it: frames of 1/60 s, doubled gravity, one frame run, and
// the controller's game initialised. With `windows` the window bundle is opened first, for the
// screens a level shows.
inline GameController* OpenScene(engine::Runtime& rt, bool windows) {
    rt.SetManualDelta(1.0f / 60);
    engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
    engine::Resources::Load<engine::PrefabAsset>("Scenes/Game")->Instantiate();
    rt.RunFrames(1);
    if (windows) {
        AssetBundleManager::Instance()->Load();
        rt.RunUntil([] { return AssetBundleManager::Instance()->IsInited(); }, 10);
    }
    GameController* gc = GameController::Instance();
    gc->InitGame();
    return gc;
}

// Starts `level` as the start button does once the energy is spent: its items composed and dropped.
inline void StartLevel(GameController& gc, int level) {
    PlayerData::CurLevel().SetValue(level);
    gc.GameStart();
}

// The main thread's CPU time, which a busy machine's scheduling does not inflate.
inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The `p` quantile (0 to 1) of `v`, nearest rank; 0 for no values.
inline double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace bench
