// A path file as the game ships it: sampled points relative to the path's first point, each with
// its share of the path's length. Stored as JSON whose keys are the field names below.
#pragma once

#include "engine/core/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace PathMaker {

struct Waypoint {
    float progress = 0;  // path length up to this point / totalDist: 0 at the first point, 1 at the last
    engine::Vector3 pos; // this point minus the first point
};

struct PathInfo {
    std::string name;
    float totalDist = 0;
    std::vector<Waypoint> waypoints;
    engine::Vector3 endpoint;    // pos of the last waypoint
    engine::Vector3 targetPoint; // where the path's target stood when the file was written

    // The file text: {"name", "totalDist", "waypoints": [{"progress", "pos": {x, y, z}}], "endpoint", "targetPoint"}.
    std::string ToJson() const;
    // Reads a file text, with or without a UTF-8 byte-order mark. A text that is not such a record
    // (missing keys, values of the wrong kind, no points, no length) is rejected: false, and
    // `error` says what is wrong.
    static bool FromJson(std::string_view text, PathInfo& out, std::string& error);
};

} // namespace PathMaker
