// The tables: the first use of GameData (every shipped table deciphered and parsed) and the
// composition of the largest level.
#include "engine/core/Log.h"
#include "engine/io/Resources.h"
#include "game/foundation/Dbg.h"
#include "game/tables/GameData.h"
#include "game/tables/LevelInfoConfig.h"
#include "game/tables/XlsxJsonStructureLoader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The build's assets: $TRAYFALL_ASSETS, else share/trayfall beside the program's bin/ folder.
void UseShippedAssets() {
    const char* env = std::getenv("TRAYFALL_ASSETS");
    std::filesystem::path assets =
        env ? std::filesystem::path(env)
            : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "share" / "trayfall";
    engine::Resources::SetRoot(assets / "Resources");
}

// What a run's first look at the tables costs: GameData's five tables plus the sound and text
// tables that the sound controller and the language data read the same way.
void BM_FirstUseOfAllTables(benchmark::State& state) {
    UseShippedAssets();
    for (auto _ : state) {
        GameData::Unload();
        engine::Resources::Refresh();
        benchmark::DoNotOptimize(GameData::ItemInfoDic().size());
        benchmark::DoNotOptimize(XlsxJsonStructureLoader::Load<XlsxInfo::SoundInfo>().size());
        benchmark::DoNotOptimize(XlsxJsonStructureLoader::Load<XlsxInfo::LanguageInfo>().size());
    }
}
BENCHMARK(BM_FirstUseOfAllTables)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_CreateItemIdsLargestLevel(benchmark::State& state) {
    UseShippedAssets();
    GameData::Unload();
    int largest = 0, most = -1;
    for (const auto& [id, l] : GameData::LevelInfoDic()) {
        int kinds = LevelInfoConfig::KindCount(l);
        if (kinds > most)
            most = kinds, largest = id;
    }
    state.SetLabel("level " + std::to_string(largest) + ", " + std::to_string(3 * most) + " ids");
    for (auto _ : state)
        benchmark::DoNotOptimize(LevelInfoConfig::CreateItemIds(largest));
}
BENCHMARK(BM_CreateItemIdsLargestLevel)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
