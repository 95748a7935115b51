// trayfall: the game. See README.md for the options.
#include "app/GameApp.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    CLI::App cli{"Trayfall: tap three alike into the tray"};
    AppOptions options;
    AddAppOptions(cli, options);
    CLI11_PARSE(cli, argc, argv);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) exe = argv[0];
    return RunGame(options, exe, std::cout);
}
