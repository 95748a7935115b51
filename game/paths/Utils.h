// Authoring side of paths: the registry of chains and groups, joining a group's chains into one
// list of points, and writing that list as a path file.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/paths/PathInfo.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Transform;
}

namespace PathMaker {

class WaypointMaker;
class PathGroup;

class Utils {
public:
    static inline std::string curPathName;
    static inline char placementKey = 'P';     // editor placement
    static inline char viewPlacementKey = 'C'; // editor placement
    // Chains outside any group, and groups, by name.
    static inline std::map<std::string, engine::Ref<WaypointMaker>> Paths;
    static inline std::map<std::string, engine::Ref<PathGroup>> PathGroups;

    // Where ConvertDataSetToJson writes: "Outputs/Resources/Jsons" under the working folder
    // unless a tool names another folder.
    static void SetOutputFolder(std::filesystem::path folder) { outputFolder = std::move(folder); }
    static const std::filesystem::path& OutputFolder() { return outputFolder; }

    // Writes the path file of a registered group. False (logged) when nothing could be written.
    static bool SpawnPathUnit(const std::string& groupName, engine::Transform* targetPoint);
    // Builds the path file from sampled points and writes it as "<pathName>.txt".
    static bool SpawnWayPoints(const std::string& pathName, const std::vector<engine::Vector3>& points,
                               engine::Transform* targetPoint);
    // The record SpawnWayPoints writes; none (logged) for fewer than two points or no length.
    static std::optional<PathInfo> CreatePathInfo(const std::string& pathName,
                                                  const std::vector<engine::Vector3>& points,
                                                  const engine::Transform* targetPoint);
    // Writes OutputFolder()/<fileName>.txt as UTF-8 with a byte-order mark (folders made as
    // needed; a file that already holds these bytes is left untouched). `fileName` must be a plain
    // name: separators and dot names are refused.
    static bool ConvertDataSetToJson(const std::string& fileName, const std::string& content);

    // The sampled points of every unit of the group, in unit order, inverted units reversed.
    static std::vector<engine::Vector3> CombinePathUnitPoints(const std::string& name);
    static float GetPathLength(const std::vector<engine::Vector3>& points);
    static float GetPathUnitLength(const std::string& groupName);

    // Registers a chain under its node's name without "(Clone)"; a taken name becomes name#1,
    // name#2, ... (the node is renamed, and the change logged).
    static void AddPath(WaypointMaker& maker);
    // Drops registry entries whose chain or group no longer exists.
    static void CleanUp();
    static void RemovePath(const WaypointMaker& maker);
    static void RemovePathGroup(const PathGroup& group);

    // Drawing aids; they draw through the attached PathDebugDraw and do nothing without one.
    static void DrawGizmos(); // every registered chain and group
    // Each unit's first and last sampled point, unit by unit.
    static std::vector<engine::Vector3> GetCombineEndPoints(const std::string& groupName);
    static void DrawStraightLine(const std::vector<engine::Vector3>& points, engine::Color color);
    static void DrawCurvedLine(const std::vector<engine::Vector3>& points, engine::Color color);
    // A Catmull-Rom curve through `points`, `steps` samples per segment, ends included.
    static std::vector<engine::Vector3> GetCurved(const std::vector<engine::Vector3>& points, int steps);
    // The Catmull-Rom point at t between p1 and p2.
    static engine::Vector3 GetPoint(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, engine::Vector3 p3,
                                    float t);
    // Rounds the corners of a polyline by cutting them `iterations` times; the ends stay.
    static std::vector<engine::Vector3> SmoothCurve(const std::vector<engine::Vector3>& points, int iterations);
    static void AddTag(const std::string&) {}
    static bool HasTag(const std::string&) { return false; }

private:
    static inline std::filesystem::path outputFolder = std::filesystem::path("Outputs") / "Resources" / "Jsons";
};

} // namespace PathMaker
