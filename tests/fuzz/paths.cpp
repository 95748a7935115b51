// The path file reader. Promises checked: a text is read or refused with a reason (never an
// exception); what is read is a usable path (a length above 0, at least one point, finite
// numbers); and writing it back and reading that again gives the same path, bit for bit.
#include "tests/fuzz/FuzzSupport.h"

#include "game/paths/PathInfo.h"

#include <cmath>
#include <cstring>

namespace {

using PathMaker::PathInfo;

bool Same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool Same(const engine::Vector3& a, const engine::Vector3& b) {
    return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z);
}
bool Finite(const engine::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PathInfo path;
    std::string error;
    if (!PathInfo::FromJson(fuzz::Text(data, size), path, error)) {
        FUZZ_CHECK(!error.empty(), "a refused path without a reason");
        return 0;
    }
    FUZZ_CHECK(path.totalDist > 0 && std::isfinite(path.totalDist), "length " + std::to_string(path.totalDist));
    FUZZ_CHECK(!path.waypoints.empty(), "a path without points");
    for (const auto& w : path.waypoints)
        FUZZ_CHECK(std::isfinite(w.progress) && Finite(w.pos), "a point that is not finite");
    FUZZ_CHECK(Finite(path.endpoint) && Finite(path.targetPoint), "an end or target that is not finite");

    std::string written = path.ToJson();
    PathInfo again;
    FUZZ_CHECK(PathInfo::FromJson(written, again, error), "its own text is refused: " + error + "\n" + written);
    FUZZ_CHECK(again.name == path.name && Same(again.totalDist, path.totalDist) &&
                   again.waypoints.size() == path.waypoints.size() && Same(again.endpoint, path.endpoint) &&
                   Same(again.targetPoint, path.targetPoint),
               "written and read again it changed: " + written);
    for (size_t i = 0; i < path.waypoints.size(); ++i)
        FUZZ_CHECK(Same(again.waypoints[i].progress, path.waypoints[i].progress) &&
                       Same(again.waypoints[i].pos, path.waypoints[i].pos),
                   "point " + std::to_string(i) + " changed: " + written);
    return 0;
}
