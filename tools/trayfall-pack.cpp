// trayfall-pack: turns the authored content of content/ into the assets the game ships.
//   trayfall-pack [--content DIR] [--assets DIR] <step> [step arguments...]
//   trayfall-pack --list
#include "tools/pack/PackStep.h"

#include "trayfall/BuildSettings.h"

#include <CLI/CLI.hpp>

#include <iostream>

// Parses the tool's own options, takes the first leftover argument as the step's name and runs
// that step from the table PackSteps() returns, handing it the folders, the table key, its
// arguments and the output streams. The exit code is 2 when the step is missing or unknown;
// otherwise it is whatever the step returns.
int main(int argc, char** argv) {
    CLI::App app{"trayfall-pack: builds the game's shipped assets from content/"};
    std::string contentDir = TRAYFALL_PACK_CONTENT_DIR;
    std::string assetsDir = TRAYFALL_PACK_ASSETS_DIR;
    std::string step;
    std::vector<std::string> args;
    bool list = false;
    app.add_option("--content", contentDir, "authored content folder")->capture_default_str();
    app.add_option("--assets", assetsDir, "assets folder to write (Resources/, StreamingAssets/)")->capture_default_str();
    app.add_flag("--list", list, "list the steps");
    // So --content and --assets must come before the step: "--assets out models --contact-sheet
    // f.png" leaves "models", "--contact-sheet", "f.png" in remaining().
    app.footer("A step's own options follow its name (trayfall-pack models --contact-sheet FILE).");
    // Everything from the step's name on belongs to the step.
    app.prefix_command(true);
    app.set_version_flag("--version", std::string("trayfall-pack ") + buildsettings::GameVersion);
    // The macro returns from main itself on a parse error, --help or --version, so no step runs
    // then.
    CLI11_PARSE(app, argc, argv);
    args = app.remaining();
    if (!args.empty()) {
        step = args.front();
        args.erase(args.begin());
    }

    auto& steps = pack::PackSteps();
    // --list wins over a named step, which is then not run.
    if (list || step.empty()) {
        std::cout << "steps:\n";
        for (auto& [name, info] : steps) std::cout << "  " << name << "  " << info.description << "\n";
        return step.empty() && !list ? 2 : 0;
    }
    auto it = steps.find(step);
    if (it == steps.end()) {
        std::cerr << "trayfall-pack: unknown step \"" << step << "\" (see --list)\n";
        return 2;
    }
    // The tables step compares this key with the game's own and returns 1 if they differ.
    pack::PackContext ctx{contentDir, assetsDir, buildsettings::TableKey, args, std::cout, std::cerr};
    int rc = it->second.run(ctx);
    if (rc != 0) std::cerr << "trayfall-pack: step \"" << step << "\" failed\n";
    return rc;
}
