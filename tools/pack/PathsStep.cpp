// trayfall-pack paths: builds the path files under Resources/Jsons from the path sources in
// content/paths/, through the same chain and group classes the game uses for authoring.
//
// A source content/paths/<Name>.json (// comments allowed) describes one path group:
//   {"targetPoint": [x, y, z],          // where the path's target stands (optional)
//    "closed": true,                     // the path must end where it starts (optional)
//    "bounds": {"min": [..], "max": [..]},  // every sampled point must lie inside (optional)
//    "units": [{"name": "Lobe", "kind": "straight" | "bezier", "invert": false,
//               "pathDetail": 1, "pathDetailMultiplier": 1, "segmentDetail": [..],
//               "waypoints": [{"pos": [x, y, z], "controls": [[x, y, z], ...]}, ...]}, ...]}
// Positions are in the play area's coordinates; the file records them relative to the first
// sampled point, and the target likewise (the mover measures the target from the path's start).
#include "tools/pack/PackStep.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/paths/BezierWaypointMaker.h"
#include "game/paths/PathGroup.h"
#include "game/paths/PathInfo.h"
#include "game/paths/StraightWaypointMaker.h"
#include "game/paths/Utils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using engine::Vector3;

// The paths the bag picks from at random: each must exist.
const char* const kRequiredPaths[] = {"BagMove01", "BagMove02", "BagMove03", "BagMove04"};
// A segment is sampled pathDetailMultiplier x detail times; beyond this a source is a typo.
constexpr float kMaxSamplesPerSegment = 1000;

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool PlainName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

void OnlyKeys(const Json& j, std::initializer_list<const char*> keys, const std::string& where) {
    // A named key, not a structured binding: clang 14 cannot capture a binding in a lambda.
    for (auto& item : j.items()) {
        const std::string& key = item.key();
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
            throw SourceError(where + " has an unknown key \"" + key + "\"");
    }
}

float ReadNumber(const Json& j, const std::string& where) {
    if (!j.is_number() || !std::isfinite(j.get<double>()))
        throw SourceError(where + " must be a number");
    return j.get<float>();
}

Vector3 ReadVector(const Json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3)
        throw SourceError(where + " must be a list of 3 numbers");
    return {ReadNumber(j[0], where + "[0]"), ReadNumber(j[1], where + "[1]"), ReadNumber(j[2], where + "[2]")};
}

const Json& Required(const Json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end())
        throw SourceError(where + " has no \"" + key + "\"");
    return *it;
}

// Lays out one unit of the source as a chain of waypoint nodes under `group`.
void BuildUnit(const Json& unit, const std::string& where, engine::Node* group, std::set<std::string>& names) {
    if (!unit.is_object())
        throw SourceError(where + " must be an object");
    OnlyKeys(unit, {"name", "kind", "invert", "pathDetail", "pathDetailMultiplier", "segmentDetail", "waypoints"},
             where);
    const Json& nameJson = Required(unit, "name", where);
    if (!nameJson.is_string() || !PlainName(nameJson.get<std::string>()))
        throw SourceError(where + ".name must be a name of letters, digits, '_' and '-'");
    std::string name = nameJson.get<std::string>();
    if (!names.insert(name).second)
        throw SourceError(where + ".name \"" + name + "\" is used twice");
    const Json& kindJson = Required(unit, "kind", where);
    std::string kind = kindJson.is_string() ? kindJson.get<std::string>() : "";
    if (kind != "straight" && kind != "bezier")
        throw SourceError(where + ".kind must be \"straight\" or \"bezier\"");
    bool invert = false;
    if (auto it = unit.find("invert"); it != unit.end()) {
        if (!it->is_boolean())
            throw SourceError(where + ".invert must be true or false");
        invert = it->get<bool>();
    }

    // The group reads a chain backwards when its name says so.
    engine::Node* chain = engine::Node::Create(invert ? name + "_invert" : name, group);
    PathMaker::WaypointMaker* maker =
        kind == "bezier" ? static_cast<PathMaker::WaypointMaker*>(chain->AddComponent<PathMaker::BezierWaypointMaker>())
                         : chain->AddComponent<PathMaker::StraightWaypointMaker>();
    if (auto it = unit.find("pathDetail"); it != unit.end())
        maker->pathDetail = ReadNumber(*it, where + ".pathDetail");
    if (auto it = unit.find("pathDetailMultiplier"); it != unit.end()) {
        if (!it->is_number_integer() || it->get<int>() < 1)
            throw SourceError(where + ".pathDetailMultiplier must be a whole number from 1");
        maker->pathDetailMultiplier = it->get<int>();
    }

    const Json& points = Required(unit, "waypoints", where);
    if (!points.is_array() || points.size() < 2)
        throw SourceError(where + ".waypoints must list at least 2 waypoints");
    std::vector<engine::Transform*> waypoints;
    for (size_t k = 0; k < points.size(); ++k) {
        std::string at = where + ".waypoints[" + std::to_string(k) + "]";
        const Json& p = points[k];
        if (!p.is_object())
            throw SourceError(at + " must be an object");
        OnlyKeys(p, {"pos", "controls"}, at);
        engine::Node* w = engine::Node::Create("Waypoint " + std::to_string(k), chain);
        w->GetTransform().SetPosition(ReadVector(Required(p, "pos", at), at + ".pos"));
        if (auto it = p.find("controls"); it != p.end()) {
            if (kind != "bezier")
                throw SourceError(at + ".controls: only a bezier unit has control points");
            if (!it->is_array())
                throw SourceError(at + ".controls must be a list of points");
            for (size_t c = 0; c < it->size(); ++c) {
                engine::Node* control = engine::Node::Create("control 0" + std::to_string(c + 1), w);
                control->GetTransform().SetPosition(ReadVector((*it)[c], at + ".controls[" + std::to_string(c) + "]"));
            }
        }
        waypoints.push_back(&w->GetTransform());
    }
    maker->Create(waypoints, false);

    if (auto it = unit.find("segmentDetail"); it != unit.end()) {
        if (!it->is_array() || it->size() != points.size() - 1)
            throw SourceError(where + ".segmentDetail must list one number per segment (" +
                              std::to_string(points.size() - 1) + ")");
        maker->customDetail = true;
        for (size_t s = 0; s < it->size(); ++s)
            maker->segmentDetail.push_back(ReadNumber((*it)[s], where + ".segmentDetail[" + std::to_string(s) + "]"));
    }
    std::vector<float> details = maker->customDetail ? maker->segmentDetail : std::vector<float>{maker->pathDetail};
    for (float d : details) {
        float samples = d * static_cast<float>(maker->pathDetailMultiplier);
        if (!(samples >= 1) || samples > kMaxSamplesPerSegment)
            throw SourceError(where + ": a segment's detail x pathDetailMultiplier must lie from 1 to 1000");
    }
}

// Builds, checks and writes one path; throws SourceError naming what is wrong.
void BuildPath(const fs::path& source, const std::string& name, const pack::PackContext& ctx) {
    std::ifstream in(source, std::ios::binary);
    if (!in.is_open())
        throw SourceError("cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    Json j = Json::parse(text.str(), nullptr, false, true);
    if (j.is_discarded())
        throw SourceError("is not JSON");
    if (!j.is_object())
        throw SourceError("must hold a JSON object");
    OnlyKeys(j, {"targetPoint", "closed", "bounds", "units"}, "the path");
    const Json& units = Required(j, "units", "the path");
    if (!units.is_array() || units.empty())
        throw SourceError("\"units\" must list at least one unit");

    engine::Runtime rt; // a scene of its own, gone when the path is written
    engine::Node* group = engine::Node::Create(name);
    group->AddComponent<PathMaker::PathGroup>();
    std::set<std::string> unitNames;
    for (size_t u = 0; u < units.size(); ++u)
        BuildUnit(units[u], "units[" + std::to_string(u) + "]", group, unitNames);
    std::optional<Vector3> target;
    if (auto it = j.find("targetPoint"); it != j.end()) {
        target = ReadVector(*it, "targetPoint");
        engine::Node::Create("targetPoint", group)->GetTransform().SetPosition(*target);
    }
    rt.RunFrames(1); // the group gathers its units when it starts

    std::vector<Vector3> points = PathMaker::Utils::CombinePathUnitPoints(name);
    if (points.size() < 2 || !(PathMaker::Utils::GetPathLength(points) > 0))
        throw SourceError("samples to no length: the units' waypoints all coincide");
    if (auto it = j.find("bounds"); it != j.end()) {
        if (!it->is_object())
            throw SourceError("\"bounds\" must be an object with \"min\" and \"max\"");
        OnlyKeys(*it, {"min", "max"}, "bounds");
        Vector3 lo = ReadVector(Required(*it, "min", "bounds"), "bounds.min");
        Vector3 hi = ReadVector(Required(*it, "max", "bounds"), "bounds.max");
        constexpr float e = 1e-4f;
        for (size_t i = 0; i < points.size(); ++i) {
            Vector3 p = points[i];
            if (p.x < lo.x - e || p.y < lo.y - e || p.z < lo.z - e || p.x > hi.x + e || p.y > hi.y + e ||
                p.z > hi.z + e) {
                std::ostringstream msg;
                msg << "sampled point " << i << " " << p << " lies outside the bounds " << lo << " - " << hi;
                throw SourceError(msg.str());
            }
        }
    }
    bool closed = false;
    if (auto it = j.find("closed"); it != j.end()) {
        if (!it->is_boolean())
            throw SourceError("\"closed\" must be true or false");
        closed = it->get<bool>();
    }
    if (closed) {
        // A looping mover starts each lap where the last ended: an open loop would drift away.
        if (Vector3::Distance(points.front(), points.back()) > 1e-3f) {
            std::ostringstream msg;
            msg << "is marked closed but ends at " << points.back() << ", not at its start " << points.front();
            throw SourceError(msg.str());
        }
        if (!target)
            throw SourceError("is closed, so it needs a \"targetPoint\" to be fitted by (its end is its start)");
    }
    if (target && Vector3::Distance(*target, points.front()) < 1e-3f)
        throw SourceError("has its targetPoint at its start, so it cannot be fitted");

    // Recorded relative to the first point: move the group so that point is the origin.
    group->GetTransform().SetPosition(-points.front());
    auto* pathGroup = group->GetComponent<PathMaker::PathGroup>();
    fs::path folder = ctx.ResourcesDir() / "Jsons";
    fs::path previous = PathMaker::Utils::OutputFolder();
    PathMaker::Utils::SetOutputFolder(folder);
    bool written = PathMaker::Utils::SpawnPathUnit(name, pathGroup->targetPoint.Get());
    PathMaker::Utils::SetOutputFolder(previous);
    if (!written)
        throw SourceError("could not be written to " + (folder / (name + ".txt")).string());

    // Read back what the game will read.
    std::ifstream back(folder / (name + ".txt"), std::ios::binary);
    std::ostringstream bytes;
    bytes << back.rdbuf();
    PathMaker::PathInfo info;
    std::string error;
    if (!PathMaker::PathInfo::FromJson(bytes.str(), info, error))
        throw SourceError("was written but does not read back: " + error);
}

} // namespace

TRAYFALL_PACK_STEP(paths, "build the path files (Jsons/<name>.txt) from content/paths/*.json") {
    fs::path dir = ctx.contentDir / "paths";
    std::vector<fs::path> sources;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());

    int failures = 0;
    std::set<std::string> built;
    for (const fs::path& source : sources) {
        std::string name = source.stem().string();
        std::string shown = "content/paths/" + source.filename().string();
        if (!PlainName(name)) {
            ctx.err << "trayfall-pack paths: " << shown << ": the file name must be letters, digits, '_' and '-'\n";
            ++failures;
            continue;
        }
        try {
            BuildPath(source, name, ctx);
            built.insert(name);
        } catch (const SourceError& e) {
            ctx.err << "trayfall-pack paths: " << shown << ": " << e.what() << "\n";
            ++failures;
        }
    }
    for (const char* required : kRequiredPaths) {
        if (built.count(required) || fs::exists(dir / (std::string(required) + ".json")))
            continue;
        ctx.err << "trayfall-pack paths: content/paths/" << required << ".json is missing (the bag picks it)\n";
        ++failures;
    }
    if (failures)
        return 1;
    ctx.out << "trayfall-pack paths: " << built.size() << " paths written to "
            << (ctx.ResourcesDir() / "Jsons").string() << "\n";
    return 0;
}
