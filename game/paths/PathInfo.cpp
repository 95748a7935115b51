/*
 * Turns a path record into JSON text and back. Writing builds an ordered document, so the keys
 * come out in the order they are listed. Reading parses the text, then pulls each member through a
 * Reader, which checks its kind and remembers the first problem with its place in the document.
 * The record is built in a local and handed to the caller only when no problem was noted.
 */
#include "game/paths/PathInfo.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

namespace PathMaker {
namespace {

using Json = nlohmann::ordered_json;

// Floats are written by their shortest decimal form ("0.75", not "0.75000000298...").
double Shortest(float f) {
    // The detour through text picks the double nearest to the short decimal: 0.1f becomes 0.1,
    // where a plain cast would be dumped as 0.10000000149011612.
    return std::strtod(fmt::format("{}", f).c_str(), nullptr);
}

Json VectorToJson(engine::Vector3 v) {
    return Json{{"x", Shortest(v.x)}, {"y", Shortest(v.y)}, {"z", Shortest(v.z)}};
}

// Reads members by their path ("waypoints[2].pos.x"); the first problem found is kept.
struct Reader {
    std::string error;

    static std::string At(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }
    // Returns false in every case, so a reader can report and leave in one statement.
    bool Fail(const std::string& path, const std::string& what) {
        if (error.empty())
            error = "\"" + path + "\" " + what;
        return false;
    }
    const Json* Member(const Json& j, const char* key, const std::string& where) {
        auto it = j.find(key);
        if (it == j.end()) {
            Fail(At(where, key), "is missing");
            return nullptr;
        }
        return &*it;
    }
    bool Number(const Json& j, const char* key, const std::string& where, float& out) {
        const Json* v = Member(j, key, where);
        if (!v)
            return false;
        // The finite check comes after the narrowing to float, because the float is what gets
        // stored.
        float f = v->is_number() ? static_cast<float>(v->get<double>()) : 0;
        if (!v->is_number() || !std::isfinite(f))
            return Fail(At(where, key), "is not a number");
        out = f;
        return true;
    }
    bool Vector(const Json& j, const char* key, const std::string& where, engine::Vector3& out) {
        const Json* v = Member(j, key, where);
        if (!v)
            return false;
        std::string at = At(where, key);
        if (!v->is_object())
            return Fail(at, "is not an object with x, y and z");
        // Stops at the first bad coordinate; `out` may then be partly filled, which is harmless as
        // FromJson() drops the whole record.
        return Number(*v, "x", at, out.x) && Number(*v, "y", at, out.y) && Number(*v, "z", at, out.z);
    }
};

} // namespace

std::string PathInfo::ToJson() const {
    Json points = Json::array();
    for (const Waypoint& w : waypoints)
        points.push_back(Json{{"progress", Shortest(w.progress)}, {"pos", VectorToJson(w.pos)}});
    Json j{{"name", name},
           {"totalDist", Shortest(totalDist)},
           {"waypoints", std::move(points)},
           {"endpoint", VectorToJson(endpoint)},
           {"targetPoint", VectorToJson(targetPoint)}};
    return j.dump();
}

bool PathInfo::FromJson(std::string_view text, PathInfo& out, std::string& error) {
    // The parser is given the text without the byte-order mark that Utils::ConvertDataSetToJson()
    // puts in front.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // With exceptions switched off, a syntax error yields a discarded value instead of a throw.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        error = "the text is not JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "the text is not a JSON object";
        return false;
    }
    Reader r;
    PathInfo p;
    if (const Json* name = r.Member(j, "name", "")) {
        if (name->is_string())
            p.name = name->get<std::string>();
        else
            r.Fail("name", "is not a text");
    }
    // Written as a negated comparison so that NaN would fail too. Movers divide by this length.
    if (r.Number(j, "totalDist", "", p.totalDist) && !(p.totalDist > 0))
        r.Fail("totalDist", "is not above 0");
    if (const Json* points = r.Member(j, "waypoints", "")) {
        if (!points->is_array())
            r.Fail("waypoints", "is not a list");
        else if (points->empty())
            r.Fail("waypoints", "is empty");
        // Ends at the first error, since later ones would not be kept; a value that is not an
        // array skips the loop.
        for (size_t i = 0; points->is_array() && i < points->size() && r.error.empty(); ++i) {
            const Json& w = (*points)[i];
            std::string at = "waypoints[" + std::to_string(i) + "]";
            Waypoint wp;
            if (!w.is_object())
                r.Fail(at, "is not an object");
            else if (r.Number(w, "progress", at, wp.progress) && r.Vector(w, "pos", at, wp.pos))
                p.waypoints.push_back(wp);
        }
    }
    r.Vector(j, "endpoint", "", p.endpoint);
    r.Vector(j, "targetPoint", "", p.targetPoint);
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    // Reached only without errors, so a rejected text leaves `out` untouched.
    out = std::move(p);
    return true;
}

} // namespace PathMaker
