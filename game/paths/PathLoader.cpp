/*
 * Looks a path up by name, and on a miss loads its text, parses it and stores the result. Callers
 * share one read-only record, which the map keeps alive.
 */
#include "game/paths/PathLoader.h"

#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"

namespace PathMaker {

std::shared_ptr<const PathInfo> PathLoader::Load(const std::string& pathName) {
    if (auto it = PathInfoDic.find(pathName); it != PathInfoDic.end())
        return it->second;
    // Not kept by the resource cache: the parsed path is what stays.
    auto text = ResourceManager::LoadResource<engine::TextAsset>("Jsons\\" + pathName, false);
    if (!text) {
        Dbg::LogError(pathName);
        return nullptr;
    }
    auto info = std::make_shared<PathInfo>();
    std::string error;
    if (!PathInfo::FromJson(text->Text(), *info, error)) {
        Dbg::LogError("PathLoader::Load(): path \"" + pathName + "\" is malformed: " + error);
        return nullptr;
    }
    // Stored only after a successful parse, so a failed name is looked up afresh.
    PathInfoDic[pathName] = info;
    return info;
}

} // namespace PathMaker
