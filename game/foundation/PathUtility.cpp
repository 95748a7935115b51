/*
 * Normalizes slashes and turns local paths into file URLs.
 */
#include "game/foundation/PathUtility.h"

std::string PathUtility::GetRegularPath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string PathUtility::GetRemotePath(const std::string& path) {
    std::string p = GetRegularPath(path);
    if (p.find("://") != std::string::npos) return p;
    p = "file:///" + p;
    const std::string doubled = "file:////";
    for (size_t at = p.find(doubled); at != std::string::npos; at = p.find(doubled))
        p.replace(at, doubled.size(), "file:///");
    return p;
}
