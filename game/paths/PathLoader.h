// Reads path files ("Jsons\<name>") once and keeps them for the movers.
#pragma once

#include "game/paths/PathInfo.h"

#include <map>
#include <memory>
#include <string>

namespace PathMaker {

class PathLoader {
public:
    // The loaded paths by name. Only paths that were read successfully are kept.
    static inline std::map<std::string, std::shared_ptr<const PathInfo>> PathInfoDic;

    // The path of that name, or none: a missing file logs the name as an error, a malformed one logs
    // "PathLoader::Load(): path \"<name>\" is malformed: <why>". Neither is cached, so a later
    // call tries again.
    static std::shared_ptr<const PathInfo> Load(const std::string& pathName);
};

} // namespace PathMaker
