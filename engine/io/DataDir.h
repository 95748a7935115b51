// The per-user folder where the game keeps its save (the preference store).
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class DataDir {
public:
    // The game's data folder: `option` when not empty (the --data-dir value), else
    // $XDG_DATA_HOME/trayfall when that variable holds an absolute path, else
    // ~/.local/share/trayfall. Empty when no home folder can be found. Creates nothing.
    static std::filesystem::path Resolve(const std::string& option);

    // Creates `dir` and its missing parents with owner-only access (0700); folders that exist
    // are left as they are. False, with `error` set, when it cannot.
    static bool Create(const std::filesystem::path& dir, std::string* error = nullptr);
};

} // namespace engine
