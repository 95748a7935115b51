/*
 * Picks the game's data folder from the option, the environment or the user's account, and creates
 * it level by level; the empty path Resolve() may return is refused by Create().
 */
#include "engine/io/DataDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace engine {
namespace {

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when there is no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r() returns 0 with a null `found` when the user has no entry, so both are checked.
    // The folder's text lives in `buffer`; the returned path copies it.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return {};
}

} // namespace

fs::path DataDir::Resolve(const std::string& option) {
    if (!option.empty())
        return fs::path(option);
    // Relative values of the variable are to be ignored, as if it were unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "trayfall";
    fs::path home = HomeFolder();
    if (home.empty())
        return {};
    return home / ".local" / "share" / "trayfall";
}

bool DataDir::Create(const fs::path& dir, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error)
            *error = "DataDir::Create(): " + what;
        return false;
    };
    if (dir.empty())
        return fail("no data folder (no home folder and no --data-dir)");
    fs::path current;
    // For /home/a/.local this visits /, /home, /home/a and /home/a/.local in turn.
    for (const fs::path& part : dir) {
        current /= part;
        struct stat st {};
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return fail(current.string() + " exists and is not a folder");
            continue;
        }
        // EEXIST is accepted because another process may create the folder between stat() and
        // mkdir().
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("cannot create " + current.string() + ": " + std::strerror(errno));
    }
    return true;
}

} // namespace engine
