// Opens the three asset bundles the UI needs ("ui", "windows", "materials") from the
// streaming-assets folder at start-up, one after another, through the engine's web request.
// Each file is stored with its first bytes bit-inverted; the loader inverts them back before
// opening the bundle from memory. A file that cannot be read or opened is logged and leaves its
// flag unset, so IsInited stays false; the first such file and why are kept (failedFile, failure)
// for the loading screen to tell the player.
#pragma once

#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"
#include "engine/ui/AssetBundle.h"
#include "game/foundation/Singletons.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

// The stored form of a bundle file: the bundle's bytes with the first InvertedPrefixLength bytes
// complemented (the whole file when it is shorter). The pack tool writes it, the loader reads it.
namespace BundleFile {
inline constexpr size_t InvertedPrefixLength = 64;
// Complements the prefix in place (its own inverse).
void InvertPrefix(std::string& bytes);
} // namespace BundleFile

class AssetBundleManager : public SingletonComponent<AssetBundleManager> {
public:
    std::shared_ptr<engine::AssetBundle> windowBundle;
    bool isUIInited = false;
    bool isWindowsInited = false;
    bool isMaterialsInited = false;
    std::string failedFile; // the first bundle file that could not be read or opened; empty: none
    std::string failure;    // and why, naming the file

    // The folder the bundles are read from; empty: the assets folder's "StreamingAssets" beside
    // the packed resources.
    static inline std::filesystem::path streamingAssetsPath;
    static std::filesystem::path StreamingAssetsPath();

    std::string TypeName() const override { return "AssetBundleManager"; }
    void Load();
    bool IsInited() const { return isUIInited && isWindowsInited && isMaterialsInited; }

private:
    engine::Routine LoadRoutine();
    // Restores and opens one file's bytes; false (logged) when they are not a bundle.
    bool Open(const std::string& path, std::string bytes, std::shared_ptr<engine::AssetBundle>& out);
    void Fail(const std::string& path, const std::string& why);

    std::shared_ptr<engine::WebRequest> uiRequest_, windowsRequest_, materialsRequest_;
    // "ui" and "materials" stay open for the whole run (the window assets use them).
    std::shared_ptr<engine::AssetBundle> uiBundle_, materialsBundle_;
};
