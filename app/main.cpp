// trayfall: the game. See README.md for the options.
#include "app/GameApp.h"
#include "app/PrintLevel.h"
#include "app/PrintPrefs.h"

#include "engine/io/Resources.h"
#include "trayfall/BuildSettings.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    CLI::App cli{"Trayfall: tap three alike into the tray"};
    AppOptions options;
    AddAppOptions(cli, options);
    cli.set_version_flag("--version", std::string("trayfall ") + buildsettings::GameVersion);
    // The macro returns from main itself, on a bad option and also for --help and --version, so
    // nothing below runs then.
    CLI11_PARSE(cli, argc, argv);

    std::error_code ec;
    // With the error code, a failed lookup does not throw; the name the program was started with,
    // possibly a relative path, then stands in.
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = argv[0];

    if (options.printPrefs) return PrintPrefs(std::cout, options.dataDir);
    // Zero or below means no level was asked for, and the game runs.
    if (options.printLevel > 0) {
        auto assets = FindAssetsDir(options.assetsDir, exe);
        if (!assets) {
            std::cerr << "trayfall: no assets folder (build the project, or pass --assets DIR)\n";
            return 1;
        }
        engine::Resources::SetRoot(*assets / "Resources");
        return PrintLevel(std::cout, std::cerr, options.printLevel, options.seed);
    }
    return RunGame(options, exe, std::cout);
}
