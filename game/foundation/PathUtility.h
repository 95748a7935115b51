// Paths of the application's local files as the web-request facility wants them.
#pragma once

#include <string>

class PathUtility {
public:
    // Backslashes become slashes; a path holding "://" is returned as it is, any other gets
    // "file:///" in front (and "file:////" is reduced to "file:///").
    static std::string GetRemotePath(const std::string& path);
    // Backslashes become slashes.
    static std::string GetRegularPath(const std::string& path);
};
