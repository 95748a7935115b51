/*
 * Loads the ui, windows and materials bundles from the streaming assets folder and raises a flag
 * for each one that opens. LoadRoutine fetches the three files in turn, then hands the bytes to
 * Open, which restores their beginning and builds the bundle in memory. Errors from reading and
 * from opening both end in Fail, which keeps the first.
 */
#include "game/foundation/AssetBundleManager.h"

#include "engine/core/Log.h"
#include "engine/io/Resources.h"
#include "game/foundation/PathUtility.h"

// Works in place and is its own inverse, since flipping the bits twice restores a byte: 0x0F
// becomes 0xF0 and then 0x0F again. Data shorter than the prefix is inverted whole.
void BundleFile::InvertPrefix(std::string& bytes) {
    size_t n = std::min(bytes.size(), InvertedPrefixLength);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
}

std::filesystem::path AssetBundleManager::StreamingAssetsPath() {
    // A path set beforehand wins; otherwise the folder is a sibling of the resource root, so
    // /game/Resources gives /game/StreamingAssets.
    if (!streamingAssetsPath.empty())
        return streamingAssetsPath;
    return engine::Resources::Root().parent_path() / "StreamingAssets";
}

void AssetBundleManager::Load() {
    StartRoutine(LoadRoutine());
}

// Takes the bytes by value because they are changed in place and then moved into the loader. On
// failure out is left null and the result is false.
bool AssetBundleManager::Open(const std::string& path, std::string bytes, std::shared_ptr<engine::AssetBundle>& out) {
    BundleFile::InvertPrefix(bytes);
    std::string error;
    out = engine::AssetBundle::LoadFromMemory(std::move(bytes), &error);
    if (!out) {
        std::string name = std::filesystem::path(path).filename().string();
        engine::Log::Error("AssetBundleManager::Load(): the \"" + name + "\" bundle cannot be opened: " + error);
        Fail(path, "the asset bundle " + path + " cannot be opened: " + error);
    }
    return static_cast<bool>(out);
}

void AssetBundleManager::Fail(const std::string& path, const std::string& why) {
    // An empty failedFile means no failure so far. Later ones return here, so failedFile and
    // failure describe the same bundle.
    if (!failedFile.empty())
        return;
    failedFile = path;
    failure = why;
}

// The bundle errors go to the engine's log directly, not through Dbg: the boot has set NOLOG by
// the time the bundles load, and a UI that never appears must say why.
engine::Routine AssetBundleManager::LoadRoutine() {
    std::filesystem::path dir = StreamingAssetsPath();
    std::string uiPath = (dir / "ui").string(), windowsPath = (dir / "windows").string(),
                materialsPath = (dir / "materials").string();

    // One file after another.
    uiRequest_ = engine::WebRequest::Get(PathUtility::GetRemotePath(uiPath));
    uiRequest_->Send();
    co_await uiRequest_->Wait();
    windowsRequest_ = engine::WebRequest::Get(PathUtility::GetRemotePath(windowsPath));
    windowsRequest_->Send();
    co_await windowsRequest_->Wait();
    materialsRequest_ = engine::WebRequest::Get(PathUtility::GetRemotePath(materialsPath));
    materialsRequest_->Send();
    co_await materialsRequest_->Wait();

    using Result = engine::WebRequest::Result;
    // All three requests have finished by now, and each result is judged on its own: a ui bundle
    // that fails does not keep the windows bundle from opening.
    if (uiRequest_->GetResult() != Result::Success) {
        engine::Log::Error("uiKivoWebRequest load error,error is :" + uiRequest_->Error());
        Fail(uiPath, "the asset bundle " + uiPath + " cannot be read: " + uiRequest_->Error());
    } else if (Open(uiPath, uiRequest_->Bytes(), uiBundle_)) {
        // Set only after Open succeeded, so a raised flag means the bundle pointer was filled.
        isUIInited = true;
    }
    // The request is no longer needed once its bytes have gone to Open, so it is released here and
    // not kept as long as the manager.
    uiRequest_.reset();

    if (windowsRequest_->GetResult() != Result::Success) {
        engine::Log::Error("uiKivoWebRequest load error,error is :" + windowsRequest_->Error());
        Fail(windowsPath, "the asset bundle " + windowsPath + " cannot be read: " + windowsRequest_->Error());
    } else if (Open(windowsPath, windowsRequest_->Bytes(), windowBundle)) {
        isWindowsInited = true;
    }
    windowsRequest_.reset();

    if (materialsRequest_->GetResult() != Result::Success) {
        engine::Log::Error("materialsKivoWebRequest load error,error is :" + materialsRequest_->Error());
        Fail(materialsPath, "the asset bundle " + materialsPath + " cannot be read: " + materialsRequest_->Error());
        // The early exit skips the reset at the end, so the request is released here too.
        materialsRequest_.reset();
        co_return;
    }
    if (Open(materialsPath, materialsRequest_->Bytes(), materialsBundle_))
        isMaterialsInited = true;
    materialsRequest_.reset();
}
