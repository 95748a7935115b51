/*
 * Keeps the registries of chains and groups, turns their points into path files and draws them.
 * For a file, a group's units are joined into one point list, measured, converted into a PathInfo
 * and written as JSON. Chains enter Paths through AddPath(), which makes names unique; groups
 * enter PathGroups themselves and are looked up by name. The curve helpers at the end work on
 * plain point lists and touch no registry.
 */
#include "game/paths/Utils.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "game/foundation/Dbg.h"
#include "game/paths/PathDebugDraw.h"
#include "game/paths/PathGroup.h"
#include "game/paths/WaypointMaker.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace PathMaker {

using engine::Vector3;
namespace fs = std::filesystem;

// An unknown group yields no points, which CreatePathInfo() refuses, so the result is false and no
// file is written.
bool Utils::SpawnPathUnit(const std::string& groupName, engine::Transform* targetPoint) {
    return SpawnWayPoints(groupName, CombinePathUnitPoints(groupName), targetPoint);
}

std::optional<PathInfo> Utils::CreatePathInfo(const std::string& pathName, const std::vector<Vector3>& points,
                                              const engine::Transform* targetPoint) {
    // Fewer than two points, or points that all coincide, give length 0 and would mean dividing by
    // zero below.
    float total = GetPathLength(points);
    // Progress is a share of the length: a path without one has nothing to share.
    if (points.size() < 2 || !(total > 0)) {
        Dbg::LogError("Utils::SpawnWayPoints(): path \"" + pathName + "\" has " + std::to_string(points.size()) +
                      " points and no length; nothing written");
        return std::nullopt;
    }
    PathInfo info;
    info.name = pathName;
    info.totalDist = total;
    info.waypoints.push_back({0, Vector3::Zero()});
    // For points (0, 0, 0), (3, 0, 0) and (3, 4, 0) the total is 7, the shares are 0, 3/7 and 1,
    // and the endpoint is (3, 4, 0). The distances are summed in the same order as in
    // GetPathLength(), so the last share comes out as 1.
    float along = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        along += Vector3::Distance(points[i - 1], points[i]);
        info.waypoints.push_back({along / total, points[i] - points[0]});
    }
    info.endpoint = info.waypoints.back().pos;
    info.targetPoint = targetPoint ? targetPoint->Position() : info.endpoint;
    return info;
}

bool Utils::SpawnWayPoints(const std::string& pathName, const std::vector<Vector3>& points,
                           engine::Transform* targetPoint) {
    std::optional<PathInfo> info = CreatePathInfo(pathName, points, targetPoint);
    return info && ConvertDataSetToJson(pathName, info->ToJson());
}

// Returns true when the file holds the content afterwards, whether it was written now or already
// matched.
bool Utils::ConvertDataSetToJson(const std::string& fileName, const std::string& content) {
    // The name comes from authored content: it may only name a file inside the output folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find_first_of("/\\") != std::string::npos ||
        fileName.find('\0') != std::string::npos) {
        Dbg::LogError("Utils::ConvertDataSetToJson(): \"" + fileName + "\" is not a plain file name; nothing written");
        return false;
    }
    // The error_code overload reports failure here instead of throwing; a folder that already
    // exists is no error.
    std::error_code ec;
    fs::create_directories(outputFolder, ec);
    if (ec) {
        Dbg::LogError("Utils::ConvertDataSetToJson(): cannot make " + outputFolder.string() + ": " + ec.message());
        return false;
    }
    fs::path file = outputFolder / (fileName + ".txt");
    std::string bytes = "\xEF\xBB\xBF" + content;
    {
        // An identical file is left alone, keeping its modification time. The inner block closes
        // this stream before the file is opened for writing.
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == bytes)
                return true;
        }
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // check below.
    out.close();
    if (!out) {
        Dbg::LogError("Utils::ConvertDataSetToJson(): cannot write " + file.string());
        return false;
    }
    return true;
}

// Joins the units in list order and skips those whose chain is gone. Where one unit ends on the
// point at which the next begins, that point appears twice and adds nothing to the length.
std::vector<Vector3> Utils::CombinePathUnitPoints(const std::string& name) {
    std::vector<Vector3> points;
    auto it = PathGroups.find(name);
    if (it == PathGroups.end() || !it->second) {
        Dbg::LogError("Utils::CombinePathUnitPoints(): no path group named \"" + name + "\"");
        return points;
    }
    for (const WaypointUnit& unit : it->second->waypointUnits) {
        if (!unit.waypointMaker)
            continue;
        std::vector<Vector3> part = unit.waypointMaker->GetWaypointPositions();
        // Reverses a local list; the chain itself keeps its order.
        if (unit.invert)
            std::reverse(part.begin(), part.end());
        points.insert(points.end(), part.begin(), part.end());
    }
    return points;
}

float Utils::GetPathLength(const std::vector<Vector3>& points) {
    float total = 0;
    for (size_t i = 1; i < points.size(); ++i)
        total += Vector3::Distance(points[i - 1], points[i]);
    return total;
}

float Utils::GetPathUnitLength(const std::string& groupName) {
    return GetPathLength(CombinePathUnitPoints(groupName));
}

// Registers a chain under its node's name and renames the node to match the key. With "Track"
// taken, the next ones become "Track#1" and "Track#2".
void Utils::AddPath(WaypointMaker& maker) {
    std::string name = maker.GetNode().Name();
    // Removes every occurrence, so a copy of a copy also gets back to the plain name.
    for (size_t at; (at = name.find("(Clone)")) != std::string::npos;)
        name.erase(at, 7);
    // Dead entries go first, so that their names are free again.
    CleanUp();
    RemovePath(maker); // a chain registered before under another name keeps one entry
    std::string chosen = name;
    if (Paths.count(chosen)) {
        for (int n = 1; Paths.count(chosen = name + "#" + std::to_string(n)); ++n) {
        }
        Dbg::Log("Renamed " + name + " to " + chosen + " because a path with the same name was found.");
    }
    maker.GetNode().SetName(chosen);
    Paths[chosen] = &maker;
}

// Drops references that are empty and objects that are already being destroyed.
void Utils::CleanUp() {
    std::erase_if(Paths, [](const auto& e) { return !e.second || e.second->IsDestroying(); });
    std::erase_if(PathGroups, [](const auto& e) { return !e.second || e.second->IsDestroying(); });
}

// Compares the object, not the name, so an entry is found even if the node was renamed after
// registering.
void Utils::RemovePath(const WaypointMaker& maker) {
    std::erase_if(Paths, [&](const auto& e) { return e.second.Get() == &maker; });
}

void Utils::RemovePathGroup(const PathGroup& group) {
    std::erase_if(PathGroups, [&](const auto& e) { return e.second.Get() == &group; });
}

void Utils::DrawGizmos() {
    if (!PathDebugDraw::Current())
        return;
    for (auto& [name, maker] : Paths)
        if (maker)
            maker->OnDrawGizmos();
    for (auto& [name, group] : PathGroups)
        if (group)
            group->OnDrawGizmos();
}

// Gives two points per unit, in the direction the unit is used. Missing and empty chains add
// nothing, which keeps the pairs aligned for PathGroup::OnDrawGizmos(). A chain with one point
// gives it twice.
std::vector<Vector3> Utils::GetCombineEndPoints(const std::string& groupName) {
    std::vector<Vector3> ends;
    auto it = PathGroups.find(groupName);
    if (it == PathGroups.end() || !it->second)
        return ends;
    for (const WaypointUnit& unit : it->second->waypointUnits) {
        if (!unit.waypointMaker)
            continue;
        std::vector<Vector3> part = unit.waypointMaker->GetWaypointPositions();
        if (part.empty())
            continue;
        ends.push_back(unit.invert ? part.back() : part.front());
        ends.push_back(unit.invert ? part.front() : part.back());
    }
    return ends;
}

void Utils::DrawStraightLine(const std::vector<Vector3>& points, engine::Color color) {
    PathDebugDraw* draw = PathDebugDraw::Current();
    if (!draw)
        return;
    for (size_t i = 1; i < points.size(); ++i)
        draw->DrawLine(points[i - 1], points[i], color);
}

void Utils::DrawCurvedLine(const std::vector<Vector3>& points, engine::Color color) {
    // Checked here as well, to spare the sampling when nothing would be drawn.
    if (!PathDebugDraw::Current())
        return;
    DrawStraightLine(GetCurved(points, 8), color);
}

// Catmull-Rom spline: the curve runs from p1 at t = 0 to p2 at t = 1, while p0 and p3 only shape
// its slope at those ends.
Vector3 Utils::GetPoint(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    float t2 = t * t, t3 = t2 * t;
    return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5f;
}

std::vector<Vector3> Utils::GetCurved(const std::vector<Vector3>& points, int steps) {
    if (points.size() < 2 || steps < 1)
        return points;
    std::vector<Vector3> out;
    size_t n = points.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        // The first and last segments lack an outer neighbour, so the end point stands in for it.
        Vector3 p0 = points[i == 0 ? 0 : i - 1], p1 = points[i], p2 = points[i + 1],
                p3 = points[i + 2 < n ? i + 2 : n - 1];
        // Stops one step short because the next segment starts with that point; only the last
        // point is added separately. Three points with 8 steps give 2 x 8 + 1 = 17.
        for (int s = 0; s < steps; ++s)
            out.push_back(GetPoint(p0, p1, p2, p3, static_cast<float>(s) / static_cast<float>(steps)));
    }
    out.push_back(points.back());
    return out;
}

// Chaikin corner cutting: each pass replaces a corner by points at a quarter and three quarters of
// its segments and keeps both ends. (0, 0), (4, 0), (4, 4) becomes (0, 0), (1, 0), (3, 0), (4, 1),
// (4, 3), (4, 4). The count doubles with each pass, so keep iterations small.
std::vector<Vector3> Utils::SmoothCurve(const std::vector<Vector3>& points, int iterations) {
    std::vector<Vector3> cur = points;
    // Two points or fewer have no corner to cut and come back unchanged.
    for (int it = 0; it < iterations && cur.size() > 2; ++it) {
        std::vector<Vector3> next{cur.front()};
        for (size_t i = 0; i + 1 < cur.size(); ++i) {
            next.push_back(Vector3::LerpUnclamped(cur[i], cur[i + 1], 0.25f));
            next.push_back(Vector3::LerpUnclamped(cur[i], cur[i + 1], 0.75f));
        }
        next.push_back(cur.back());
        cur = std::move(next);
    }
    return cur;
}

} // namespace PathMaker
