// trayfall-pack models: builds one model and one item resource per kind of the item table from the
// parametric descriptions in content/models/<Category>.json, and holds every kind to the looks a
// player needs to tell the kinds apart on the board (content/models/README.md lists the rules).
//   trayfall-pack models [--contact-sheet FILE]   also draws every kind into a PNG picture
//
// A description composes primitives, each with its own colour:
//   {"Cherry": {"rotateSpeed": 100,                       // optional, degrees per second in the tray
//               "parts": [{"shape": "sphere", "size": [1, 1, 1], "at": [0, 0, 0], "rot": [0, 0, 30],
//                          "color": "#C8102E"}, ...]}, ...}
// Shapes: "sphere" (an ellipsoid of the size's diameters; "cut" flattens its bottom), "box",
// "cylinder" and "cone" (along y, the cone's tip up), "torus" (around y; size x and z are the outer
// diameters, "tube" the tube's share of them), "prism" (an "outline" of [x, z] points and arcs
// extruded along y). "at" is the centre, "rot" Euler degrees (z, then x, then y). Units are free:
// the model is authored upright, standing on its base, and is centred and scaled to its size
// class's nominal extent.
//
// Written: Resources/Models/Items/<Category>_<Name>.glb (glTF 2.0) and Resources/Items/<Category>_<Name>.prefab,
// the item resource: a rigid body, a convex hull collider from the model's vertices and the Item
// component showing the model.
#include "tools/pack/ContactSheet.h"
#include "tools/pack/ModelLooks.h"
#include "tools/pack/ModelParts.h"
#include "tools/pack/PackStep.h"

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "game/tables/ItemSizeClass.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using engine::Color;
using engine::Quaternion;
using engine::Vector3;

constexpr float Pi = engine::Mathf::PI;

// A mistake in the content, worded for its author. The step catches it per kind and goes on to the
// next, and callers of BuildPartsGlb can catch it as std::runtime_error.
struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using pack::models::DefaultGloss;
using pack::models::ItemModel;
using pack::models::Surface;
using pack::models::Vertex;

// ---- primitives at unit size (diameter 1), centred ----------------------------------------

void AddQuadStrip(Surface& s, int rows, int cols, bool wrapCols) {
    // Joins rows + 1 rings of vertices into quads of two triangles. The rings must start at the
    // surface's vertex 0, so this is called before discs or other vertices are added. Winding is
    // left to OrientFaces.
    int stride = cols + (wrapCols ? 0 : 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // A wrapped ring holds `cols` vertices and its last quad goes back to the first: with
            // 24 columns, column 24 becomes 0. An open ring holds one vertex more.
            auto at = [&](int rr, int cc) { return static_cast<uint32_t>(rr * stride + (wrapCols ? cc % cols : cc)); };
            s.indices.insert(s.indices.end(), {at(r, c), at(r + 1, c), at(r + 1, c + 1)});
            s.indices.insert(s.indices.end(), {at(r, c), at(r + 1, c + 1), at(r, c + 1)});
        }
}

// `bottom` and `top` (shares of the height) are cut off flat, so that a round kind has a face to
// rest on or an open top: the ring next to each cut moves onto the cut's circle, the rings beyond it
// onto the flat disc.
Surface Sphere(float bottom, float top) {
    Surface s;
    const int rings = 16, segments = 24;
    // Shares of the height turned into planes: a bottom cut of 0.2 lies at y -0.3.
    float low = bottom - 0.5f, high = 0.5f - top;
    auto ringY = [](int r) { return 0.5f * std::cos(Pi * static_cast<float>(r) / rings); };
    // Start values outside the rings mean no cut, as no r reaches them.
    int firstBelow = rings + 1, lastAbove = -1;
    // Rings run from the top pole (r = 0, y 0.5) down to the bottom one. With the plane at -0.3
    // the first ring below is r = 12, at y -0.35.
    for (int r = 0; r <= rings; ++r) {
        if (bottom > 0 && ringY(r) < low)
            firstBelow = std::min(firstBelow, r);
        if (top > 0 && ringY(r) > high)
            lastAbove = r;
    }
    for (int r = 0; r <= rings; ++r) {
        float phi = Pi * static_cast<float>(r) / rings;
        bool below = r >= firstBelow, above = r <= lastAbove;
        float plane = below ? low : high;
        // Radius of the circle in which the plane cuts the sphere: sqrt(0.25 - 0.09) = 0.4 for a
        // plane at -0.3.
        float rim = std::sqrt(std::max(0.0f, 0.25f - plane * plane));
        bool onRim = (r == firstBelow || r == lastAbove) && std::sin(phi) > 1e-4f;
        // The ring next to the cut is stretched onto that circle: ring 12 has radius 0.354, so it
        // widens by 0.4 / 0.354 = 1.13. A ring at a pole has no radius to stretch, hence the test
        // on the sine above.
        float widen = onRim ? rim / (0.5f * std::sin(phi)) : 1.0f;
        for (int c = 0; c < segments; ++c) {
            float theta = 2 * Pi * static_cast<float>(c) / segments;
            Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            // Cut rings move onto the plane and take its straight normal. They are moved, not
            // removed, so the vertex count stays the same and the strip below fits with or without
            // cuts.
            if (below || above)
                s.vertices.push_back({{n.x * 0.5f * widen, plane, n.z * 0.5f * widen}, {0, below ? -1.0f : 1.0f, 0}});
            else
                s.vertices.push_back({n * 0.5f, n});
        }
    }
    AddQuadStrip(s, rings, segments, true);
    return s;
}

// The disc has vertices of its own, even on the rim, so that it is shaded flat and meets the side
// in a sharp edge. It is a fan around the centre vertex, wound the same way whichever side `up`
// names.
void AddDisc(Surface& s, float y, float radius, int segments, bool up) {
    auto center = static_cast<uint32_t>(s.vertices.size());
    Vector3 n{0, up ? 1.0f : -1.0f, 0};
    s.vertices.push_back({{0, y, 0}, n});
    for (int c = 0; c < segments; ++c) {
        float theta = 2 * Pi * static_cast<float>(c) / segments;
        s.vertices.push_back({{radius * std::cos(theta), y, radius * std::sin(theta)}, n});
    }
    // The remainder leads the last triangle back to the first rim vertex.
    for (int c = 0; c < segments; ++c)
        s.indices.insert(s.indices.end(), {center, center + 1 + static_cast<uint32_t>(c),
                                           center + 1 + static_cast<uint32_t>((c + 1) % segments)});
}

// A top radius of 0.5 gives a cylinder and 0 a cone; both are 1 high.
Surface Cylinder(float topRadius) {
    Surface s;
    const int segments = 18;
    float slope = 0.5f - topRadius; // radius lost over the height of 1
    for (int r = 0; r <= 1; ++r) {
        float y = r == 0 ? -0.5f : 0.5f, radius = r == 0 ? 0.5f : topRadius;
        for (int c = 0; c < segments; ++c) {
            float theta = 2 * Pi * static_cast<float>(c) / segments;
            // The side's normal leans up by the radius lost: 0 for a cylinder, 0.5 for a cone,
            // before it is brought to length 1.
            Vector3 n = Vector3{std::cos(theta), slope, std::sin(theta)}.Normalized();
            // A cone's tip gets the side's normal too (radius 0 collapses the ring).
            s.vertices.push_back({{radius * std::cos(theta), y, radius * std::sin(theta)}, n});
        }
    }
    // The strip counts its vertices from 0, so it has to come before the discs.
    AddQuadStrip(s, 1, segments, true);
    AddDisc(s, -0.5f, 0.5f, segments, false);
    // A cone ends in a point and needs no top disc.
    if (topRadius > 0)
        AddDisc(s, 0.5f, topRadius, segments, true);
    return s;
}

Surface Box() {
    Surface s;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        // u may be any axis not parallel to n; v then completes the face's square. For n = (1, 0,
        // 0), u is (0, 1, 0) and v (0, 0, 1).
        Vector3 u = std::fabs(n.y) > 0.5f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
        Vector3 v = Vector3::Cross(n, u);
        auto base = static_cast<uint32_t>(s.vertices.size());
        // Four vertices of its own for each face, 24 in all, since shared corners could not hold
        // three different normals.
        for (auto [a, b] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}})
            s.vertices.push_back({(n + u * static_cast<float>(a) + v * static_cast<float>(b)) * 0.5f, n});
        s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return s;
}

// Around y: outer diameter 1 across x and z; the tube's diameter is `tube` of it.
Surface Torus(float tube) {
    Surface s;
    const int major = 24, minor = 10;
    // r is the tube's radius and R the distance of its middle from the axis: a tube of 0.35 gives
    // 0.175 and 0.325, which add up to the outer radius 0.5.
    float r = tube / 2, R = 0.5f - r;
    // The first ring is repeated at the end because AddQuadStrip wraps columns but not rows;
    // without it the torus would have a gap.
    for (int i = 0; i <= major; ++i) {
        float a = 2 * Pi * static_cast<float>(i) / major;
        Vector3 ring{std::cos(a), 0, std::sin(a)};
        for (int j = 0; j < minor; ++j) {
            float b = 2 * Pi * static_cast<float>(j) / minor;
            Vector3 n = ring * std::cos(b) + Vector3{0, std::sin(b), 0};
            s.vertices.push_back({ring * R + n * r, n});
        }
    }
    AddQuadStrip(s, major, minor, true);
    return s;
}

// Ear clipping of a simple polygon given counter-clockwise; indices into `p`.
std::vector<uint32_t> Triangulate(const std::vector<engine::Vector2>& p) {
    // Twice the signed area of o, a, b; above 0 for a left turn, which in a counter-clockwise
    // polygon is a corner that points outward.
    auto cross = [](engine::Vector2 o, engine::Vector2 a, engine::Vector2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Edges that are not neighbours must not meet.
    auto side = [&](engine::Vector2 a, engine::Vector2 b, engine::Vector2 c) {
        float v = cross(a, b, c);
        return v > 1e-9f ? 1 : v < -1e-9f ? -1 : 0;
    };
    // Checks each pair of edges once. Edge j starts two further on to skip the neighbour, and the
    // first and last edge are neighbours too.
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 2; j < p.size(); ++j) {
            if (i == 0 && j == p.size() - 1)
                continue;
            auto a = p[i], b = p[(i + 1) % p.size()], c = p[j], d = p[(j + 1) % p.size()];
            // Two edges cross when each has its ends on opposite sides of the other. An end that
            // lies on the other edge has side 0 and is not counted as a crossing.
            if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0)
                throw ContentError("crosses itself");
        }
    std::vector<uint32_t> left(p.size()), out;
    for (size_t i = 0; i < p.size(); ++i)
        left[i] = static_cast<uint32_t>(i);
    // Each round cuts off one corner, so a polygon of n corners gives n - 2 triangles.
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            uint32_t a = left[(i + left.size() - 1) % left.size()], b = left[i], c = left[(i + 1) % left.size()];
            if (cross(p[a], p[b], p[c]) <= 1e-9f)
                continue; // reflex or flat corner
            bool empty = true;
            // No other remaining corner may lie in the triangle or on its border, or the cut would
            // cover ground outside the polygon.
            for (uint32_t q : left)
                if (q != a && q != b && q != c && cross(p[a], p[b], p[q]) >= 0 && cross(p[b], p[c], p[q]) >= 0 &&
                    cross(p[c], p[a], p[q]) >= 0)
                    empty = false;
            if (!empty)
                continue;
            out.insert(out.end(), {a, b, c});
            left.erase(left.begin() + static_cast<long>(i));
            clipped = true;
        }
        // Without this an outline that offers no corner to cut would keep the loop running for
        // ever.
        if (!clipped)
            throw ContentError("crosses itself");
    }
    // Needs at least three corners to begin with, which ReadOutline sees to.
    out.insert(out.end(), {left[0], left[1], left[2]});
    return out;
}

// The outline (in x and z) extruded from y -0.5 to 0.5, with flat caps and sharp side edges.
Surface Prism(std::vector<engine::Vector2> outline) {
    // Twice the signed area. The unit square listed clockwise, (0, 0), (0, 1), (1, 1), (1, 0),
    // gives -2 and is reversed, because Triangulate and the side normals below both count on
    // counter-clockwise order.
    double twice = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        auto a = outline[i], b = outline[(i + 1) % outline.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (twice < 0)
        std::reverse(outline.begin(), outline.end());
    Surface s;
    auto tris = Triangulate(outline);
    // Both caps use the same triangles, shifted by `base`; OrientFaces later turns those of the
    // bottom cap.
    for (float y : {-0.5f, 0.5f}) {
        auto base = static_cast<uint32_t>(s.vertices.size());
        for (auto q : outline)
            s.vertices.push_back({{q.x, y, q.y}, {0, y > 0 ? 1.0f : -1.0f, 0}});
        for (uint32_t i : tris)
            s.indices.push_back(base + i);
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        auto a = outline[i], b = outline[(i + 1) % outline.size()];
        // The edge's direction turned a quarter to the right, which is outward for a
        // counter-clockwise outline: the edge from (0, 0) to (1, 0) with the inside towards +z
        // gets (0, 0, -1).
        Vector3 n = Vector3{b.y - a.y, 0, a.x - b.x}.Normalized();
        auto base = static_cast<uint32_t>(s.vertices.size());
        s.vertices.insert(s.vertices.end(), {{{a.x, -0.5f, a.y}, n}, {{b.x, -0.5f, b.y}, n}, {{b.x, 0.5f, b.y}, n},
                                             {{a.x, 0.5f, a.y}, n}});
        s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return s;
}

// ---- content -------------------------------------------------------------------------------

Vector3 ReadVector(const Json& j, const std::string& where, Vector3 fallback) {
    // Callers pass an empty Json for a key that is not there, so null means the fallback; anything
    // else that is not three numbers is an error.
    if (j.is_null())
        return fallback;
    if (!j.is_array() || j.size() != 3 || !std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); }))
        throw ContentError(where + " must be a list of three numbers");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// There is no fallback: a part without a colour arrives here as null and is refused.
Color ReadColor(const Json& j, const std::string& where) {
    Color c;
    if (!j.is_string() || !Color::FromHex(j.get<std::string>().c_str(), c))
        throw ContentError(where + " must be a colour \"#RRGGBB\"");
    return c;
}

// [x, z] points and {"arc": [cx, cz, radius, fromDegrees, toDegrees]} runs of points every 15 degrees.
std::vector<engine::Vector2> ReadOutline(const Json& j, const std::string& where) {
    std::vector<engine::Vector2> points;
    if (!j.is_array())
        throw ContentError(where + " must be a list of [x, z] points and arcs");
    for (const Json& e : j) {
        if (e.is_array() && e.size() == 2 && e[0].is_number() && e[1].is_number()) {
            points.push_back({e[0].get<float>(), e[1].get<float>()});
            continue;
        }
        // An arc entry must have "arc" as its only key, so a misspelt or extra key is reported
        // with the rest.
        const Json* arc = e.is_object() && e.size() == 1 && e.contains("arc") ? &e["arc"] : nullptr;
        if (!arc || !arc->is_array() || arc->size() != 5 ||
            !std::all_of(arc->begin(), arc->end(), [](const Json& v) { return v.is_number(); }))
            throw ContentError(where + " holds an entry that is neither [x, z] nor {\"arc\": [cx, cz, r, from, to]}");
        float cx = (*arc)[0].get<float>(), cz = (*arc)[1].get<float>(), r = (*arc)[2].get<float>();
        float from = (*arc)[3].get<float>(), to = (*arc)[4].get<float>();
        // Rounded up, so that no step exceeds 15 degrees: 90 degrees take 6 steps and 7 points,
        // 100 degrees take 7 steps of about 14.3.
        int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(to - from) / 15.0f)));
        for (int i = 0; i <= steps; ++i) {
            // When `to` is below `from` the arc runs clockwise, which lets an outline have
            // hollows.
            float a = (from + (to - from) * static_cast<float>(i) / static_cast<float>(steps)) * Pi / 180.0f;
            points.push_back({cx + r * std::cos(a), cz + r * std::sin(a)});
        }
    }
    // Arcs that meet repeat a point; a polygon takes each corner once.
    std::vector<engine::Vector2> unique;
    for (auto q : points)
        if (unique.empty() || (q - unique.back()).Magnitude() > 1e-5f)
            unique.push_back(q);
    // The outline closes by itself, so a last point equal to the first would make an edge of no
    // length, and Prism could not give that side a normal.
    if (unique.size() > 2 && (unique.front() - unique.back()).Magnitude() <= 1e-5f)
        unique.pop_back();
    if (unique.size() < 3)
        throw ContentError(where + " needs at least three corners");
    return unique;
}

// Refuses keys outside the list, so that a misspelt option is reported and not silently left
// without effect.
void OnlyKeys(const Json& j, std::initializer_list<const char*> keys, const std::string& where) {
    // A named key, not a structured binding: clang 14 cannot capture a binding in a lambda.
    for (auto& item : j.items()) {
        const std::string& key = item.key();
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
            throw ContentError(where + " has an unknown key \"" + key + "\"");
    }
}

// A model with the two texts by which the step finds duplicates. The step fills `shape` with the
// primitives' names, and Normalize appends the proportions.
struct Kind : ItemModel {
    std::string shape;  // shapes and proportions: kinds must differ here, colours aside
    std::string colors; // the colours, sorted
};

// Checks one description and builds its surface: the primitive at unit size first, then scaled,
// turned and moved into place. `where` leads the messages. The faces still have to go through
// OrientFaces.
Surface BuildPart(const Json& part, const std::string& where) {
    if (!part.is_object())
        throw ContentError(where + " must be an object");
    OnlyKeys(part, {"shape", "size", "at", "rot", "color", "tube", "cut", "outline", "gloss"}, where);
    std::string shape = part.value("shape", std::string());
    static const std::set<std::string> shapes{"sphere", "box", "cylinder", "cone", "torus", "prism"};
    if (!shapes.count(shape))
        throw ContentError(where + " has the unknown shape \"" + shape +
                           "\" (sphere, box, cylinder, cone, torus, prism)");
    // "cut": the share of the height cut off flat at the bottom, or [bottom, top].
    float cutBottom = 0, cutTop = 0;
    if (part.contains("cut")) {
        const Json& cut = part["cut"];
        bool pair = cut.is_array() && cut.size() == 2 && cut[0].is_number() && cut[1].is_number();
        if (shape != "sphere" || !(cut.is_number() || pair))
            throw ContentError(where + ".cut belongs to a sphere: a share of its height, or [bottom, top]");
        // A single number cuts the bottom only; a pair cuts the bottom and the top.
        cutBottom = pair ? cut[0].get<float>() : cut.get<float>();
        cutTop = pair ? cut[1].get<float>() : 0.0f;
        if (cutBottom < 0 || cutTop < 0 || cutBottom + cutTop > 0.9f)
            throw ContentError(where + ".cut must leave at least a tenth of the sphere (shares 0 or more)");
    }
    // Wrong in both directions: a prism without an outline and an outline on any other shape.
    if (part.contains("outline") != (shape == "prism"))
        throw ContentError(where + ": a prism, and only a prism, has an \"outline\"");
    Surface s;
    if (shape == "sphere")
        s = Sphere(cutBottom, cutTop);
    else if (shape == "box")
        s = Box();
    else if (shape == "cylinder")
        s = Cylinder(0.5f);
    else if (shape == "cone")
        s = Cylinder(0);
    else if (shape == "torus")
        s = Torus(std::clamp(part.value("tube", 0.35f), 0.05f, 0.95f));
    else if (shape == "prism") {
        try {
            s = Prism(ReadOutline(part["outline"], where + ".outline"));
        } catch (const ContentError& e) {
            // ReadOutline's messages already begin with `where`, while those of Triangulate are
            // only "crosses itself" and get the place put in front.
            throw ContentError(std::string(e.what()).find(where) == 0 ? e.what() : where + ".outline " + e.what());
        }
    }
    Vector3 size = ReadVector(part.value("size", Json()), where + ".size", {1, 1, 1});
    // A size of 0 would divide by zero in the normals below, and a negative one would mirror the
    // shape.
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        throw ContentError(where + ".size must be above 0");
    Vector3 at = ReadVector(part.value("at", Json()), where + ".at", {});
    Quaternion rot = Quaternion::Euler(ReadVector(part.value("rot", Json()), where + ".rot", {}));
    s.color = ReadColor(part.value("color", Json()), where + ".color");
    // Reading the key directly is possible only after ReadColor, which has thrown if it is missing
    // or no colour.
    s.colorText = part["color"].get<std::string>();
    if (part.contains("gloss")) {
        const Json& gloss = part["gloss"];
        if (!gloss.is_number() || gloss.get<float>() < 0 || gloss.get<float>() > 1)
            throw ContentError(where + ".gloss must be a number from 0 (matte) to 1 (polished)");
        s.gloss = gloss.get<float>();
    }
    for (Vertex& v : s.vertices) {
        // Scaled in the primitive's own axes, then turned, then moved; in another order the size
        // would apply along the wrong axes or the turn would swing the part about the model's
        // origin.
        v.p = rot * Vector3::Scale(v.p, size) + at;
        // Normals of a scaled surface scale inversely.
        v.n = (rot * Vector3{v.n.x / size.x, v.n.y / size.y, v.n.z / size.z}).Normalized();
    }
    return s;
}

// The centre of mass of the parts, each a closed surface of even density (parts that overlap count
// twice there; the small parts that do, stems and leaves, weigh little).
Vector3 CentreOfMass(const Kind& k) {
    // Adds up the signed tetrahedra between the origin and each triangle. Those facing away from
    // the origin count positive and the others negative, so what lies outside the surface cancels
    // out. This only works when the faces have been oriented.
    double volume = 0;
    double sum[3] = {0, 0, 0};
    for (const Surface& s : k.parts) {
        double partVolume = 0, part[3] = {0, 0, 0};
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            Vector3 a = s.vertices[s.indices[i]].p, b = s.vertices[s.indices[i + 1]].p, c = s.vertices[s.indices[i + 2]].p;
            double v = Vector3::Dot(a, Vector3::Cross(b, c)) / 6.0;
            partVolume += v;
            // The middle of a tetrahedron is the mean of its four corners; the fourth is the
            // origin and adds nothing, hence the division by 4.
            part[0] += v * (a.x + b.x + c.x) / 4;
            part[1] += v * (a.y + b.y + c.y) / 4;
            part[2] += v * (a.z + b.z + c.z) / 4;
        }
        volume += partVolume;
        for (int i = 0; i < 3; ++i)
            sum[i] += part[i];
    }
    // Surfaces that enclose no volume have no centre to divide out, so the origin stands in.
    if (std::fabs(volume) < 1e-12)
        return {};
    return {static_cast<float>(sum[0] / volume), static_cast<float>(sum[1] / volume), static_cast<float>(sum[2] / volume)};
}

// Standing as authored, largest dimension `extent`, the centre of mass at the origin: the rigid
// body turns about its node's origin, so that is where the model's mass must be centred.
void Normalize(Kind& k, float extent) {
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (auto& s : k.parts)
        for (auto& v : s.vertices) {
            lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
            hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
        }
    // CentreOfMass reads the triangles' winding, so OrientFaces must have run on each part before
    // this.
    Vector3 size = hi - lo, centre = CentreOfMass(k);
    // The longest side decides: a model of 1 x 2 x 4 with extent 2 is scaled by 0.5 in all
    // directions and keeps its proportions.
    float scale = extent / std::max({size.x, size.y, size.z});
    for (auto& s : k.parts)
        for (auto& v : s.vertices)
            v.p = (v.p - centre) * scale;
    // Height and depth relative to the width, to two decimals: 1 x 2 x 4 adds "2.00/4.00". Two
    // kinds made of the same primitives therefore count as one shape only if these ratios agree as
    // well.
    std::ostringstream sig;
    sig.precision(2);
    sig << std::fixed << size.y / size.x << "/" << size.z / size.x;
    k.shape += sig.str();
}

// Each triangle faces out: counter-clockwise seen from the side its vertex normals point to.
void OrientFaces(Surface& s) {
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
        const Vertex &a = s.vertices[s.indices[i]], &b = s.vertices[s.indices[i + 1]],
                     &c = s.vertices[s.indices[i + 2]];
        // The cross product points to the side from which the corners run counter-clockwise. If it
        // opposes the sum of the normals, swapping two indices turns the triangle over. A triangle
        // without area gives 0 and stays as it is.
        Vector3 face = Vector3::Cross(b.p - a.p, c.p - a.p);
        if (Vector3::Dot(face, a.n + b.n + c.n) < 0)
            std::swap(s.indices[i + 1], s.indices[i + 2]);
    }
}

// ---- glTF ----------------------------------------------------------------------------------

struct Bin {
    // The binary chunk as it grows; offsets returned by Put stay right because bytes are only ever
    // appended.
    std::string bytes;
    // Pads with zeros to a multiple of 4, as glTF asks of 4-byte data: 5 bytes become 8.
    void Align() {
        while (bytes.size() % 4)
            bytes.push_back('\0');
    }
    // The offset is taken after the padding, so it points at the first element and not at the
    // filler.
    template <class T> size_t Put(const std::vector<T>& v) {
        Align();
        size_t at = bytes.size();
        bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
        return at;
    }
};

// To four decimals: 0.123456 becomes 0.1235.
float Round4(float v) {
    return std::round(v * 10000.0f) / 10000.0f;
}

// Writes one mesh with a primitive for each part. The arrays are filled part by part and go into
// the document at the end, once all offsets and indices are known.
std::string WriteGlb(const Kind& k) {
    Json doc;
    doc["asset"] = {{"version", "2.0"}, {"generator", "trayfall-pack models"}};
    doc["scene"] = 0;
    doc["scenes"] = Json::array({{{"nodes", Json::array({0})}}});
    doc["nodes"] = Json::array({{{"name", k.name}, {"mesh", 0}}});
    Json primitives = Json::array(), materials = Json::array(), views = Json::array(), accessors = Json::array();
    std::map<std::string, int> materialOf;
    Bin bin;
    for (const Surface& s : k.parts) {
        // One material per colour and finish.
        std::string material = s.gloss == DefaultGloss ? s.colorText : fmt::format("{} {:.2f}", s.colorText, s.gloss);
        // Parts with the same key share the material the first of them made, and the map gives its
        // index.
        if (!materialOf.count(material)) {
            materialOf[material] = static_cast<int>(materials.size());
            materials.push_back({{"name", material},
                                 {"pbrMetallicRoughness",
                                  {{"baseColorFactor", {s.color.r, s.color.g, s.color.b, 1.0}},
                                   {"metallicFactor", 0.0},
                                   {"roughnessFactor", Round4(1.0f - s.gloss)}}}});
        }
        std::vector<float> positions, normals;
        Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const Vertex& v : s.vertices) {
            // Rounded before the bounds are taken, so that min and max below are exactly the
            // extremes of the positions written.
            Vector3 p{Round4(v.p.x), Round4(v.p.y), Round4(v.p.z)};
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {Round4(v.n.x), Round4(v.n.y), Round4(v.n.z)});
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        auto view = [&](size_t offset, size_t length, int target) {
            views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}});
            return static_cast<int>(views.size()) - 1;
        };
        // Put runs before the view is recorded and supplies its offset; 4 is the bytes of a float
        // or an index. 34962 is glTF's code for vertex data and 34963 the one for indices.
        int pv = view(bin.Put(positions), positions.size() * 4, 34962);
        int nv = view(bin.Put(normals), normals.size() * 4, 34962);
        int iv = view(bin.Put(s.indices), s.indices.size() * 4, 34963);
        auto count = s.vertices.size();
        // glTF demands min and max on positions. 5126 stands for 32-bit floats and 5125, below,
        // for unsigned 32-bit indices.
        accessors.push_back({{"bufferView", pv},
                             {"componentType", 5126},
                             {"count", count},
                             {"type", "VEC3"},
                             {"min", {lo.x, lo.y, lo.z}},
                             {"max", {hi.x, hi.y, hi.z}}});
        accessors.push_back({{"bufferView", nv}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
        accessors.push_back(
            {{"bufferView", iv}, {"componentType", 5125}, {"count", s.indices.size()}, {"type", "SCALAR"}});
        // The part's three accessors are the last three: after the first part a is 3, and they are
        // 0, 1 and 2.
        auto a = static_cast<int>(accessors.size());
        primitives.push_back({{"attributes", {{"POSITION", a - 3}, {"NORMAL", a - 2}}},
                              {"indices", a - 1},
                              {"material", materialOf[material]}});
    }
    // Must come before the length is written below, so that the buffer's byteLength and the
    // chunk's length agree.
    bin.Align();
    doc["meshes"] = Json::array({{{"name", k.name}, {"primitives", primitives}}});
    doc["materials"] = materials;
    doc["buffers"] = Json::array({{{"byteLength", bin.bytes.size()}}});
    doc["bufferViews"] = views;
    doc["accessors"] = accessors;

    std::string json = doc.dump();
    // GLB chunks are multiples of 4 bytes long; the JSON one is filled with spaces, which a parser
    // skips.
    while (json.size() % 4)
        json.push_back(' ');
    std::string out;
    // Byte by byte from the lowest, as GLB wants it, whatever the machine's own order.
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    out.append("glTF");
    put32(2);
    // The total: 12 bytes of file header and 8 in front of each chunk. JSON of 1000 bytes and data
    // of 2000 give 3028.
    put32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.bytes.size()));
    put32(static_cast<uint32_t>(json.size()));
    out.append("JSON");
    out.append(json);
    put32(static_cast<uint32_t>(bin.bytes.size()));
    // The length is given because the chunk's type ends in a zero byte, at which a plain C string
    // would stop.
    out.append(std::string("BIN\0", 4));
    out.append(bin.bytes);
    return out;
}

// The item resource. The model loader mirrors glTF's x, so the collider's points are mirrored too.
std::string WritePrefab(const Kind& k) {
    std::vector<Vector3> cloud;
    for (const Surface& s : k.parts)
        for (const Vertex& v : s.vertices)
            cloud.push_back({-v.p.x, v.p.y, v.p.z});
    // Declared outside the block so that the points outlive the runtime, which exists only to let
    // the engine's own collider reduce the cloud to its hull.
    std::vector<Vector3> hull;
    {
        engine::Runtime rt;
        engine::Node* probe = engine::Node::Create("Probe");
        auto* c = probe->AddComponent<engine::ConvexHullCollider>();
        c->SetPoints(cloud);
        hull = c->HullVertices();
    }
    // Rounds in double, unlike Round4: a rounded float widened for the JSON would print with a
    // long tail of digits, such as 0.12349999696.
    auto round4 = [](float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; };
    Json points = Json::array();
    for (Vector3 p : hull)
        points.push_back({round4(p.x), round4(p.y), round4(p.z)});
    // Worked out on the model as authored, before x is mirrored; the fields below carry the
    // mirroring over to the result.
    pack::models::TrayPose tray = pack::models::PoseForTray(k, ItemSizeClass::TraySlotDiameter,
                                                            ItemSizeClass::TraySlotFill, ItemSizeClass::TraySlotFloor);
    const Json components[] = {
        {{"type", "Rigidbody"}, {"fields", {{"mass", 1.0}}}},
        {{"type", "ConvexHullCollider"}, {"fields", {{"points", points}}}},
        {{"type", "Item"},
         {"fields",
          {{"modelName", "Models\\Items\\" + k.name},
           {"rotateSpeed", k.rotateSpeed},
           // The loader mirrors x: a turn about x stays, one about z changes its sense.
           {"trayEulers", {tray.eulers.x, -tray.eulers.y, -tray.eulers.z}},
           {"trayOffset", {round4(-tray.offset.x), round4(tray.offset.y), round4(tray.offset.z)}},
           {"trayScale", round4(tray.scale)},
           {"trayLift", round4(tray.originLift)}}}},
    };
    // One line per component keeps the files short and their diffs readable.
    std::string out =
        "{\"name\": " + Json(k.name).dump() + ",\n \"transform\": {\"type\": \"Transform\"},\n \"components\": [";
    // The components are dumped one by one so that each gets its own line; a single dump would put
    // them all on one.
    for (size_t i = 0; i < std::size(components); ++i)
        out += (i ? ",\n  " : "\n  ") + components[i].dump();
    return out + "\n ]}\n";
}

struct TableKind {
    std::string category, name;
    int sizeClass;
};

std::vector<TableKind> ReadItemTable(const fs::path& file) {
    std::ifstream in(file);
    if (!in)
        throw ContentError(file.string() + ": cannot be read");
    // Parsing is told not to throw; a broken file gives a discarded value, which the next test
    // turns into a message with the file's name.
    Json doc = Json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("data") || !doc["data"].is_array())
        throw ContentError(file.string() + ": not a table (no \"data\" list)");
    std::vector<TableKind> kinds;
    // A missing field becomes an empty text or 0 here, and the row goes on to the step's lookup
    // and size class check.
    for (auto& row : doc["data"])
        kinds.push_back(
            {row.value("itemCategory", std::string()), row.value("itemName", std::string()), row.value("itemSize", 0)});
    return kinds;
}

// What the kinds lie on, seen from above: the main colours of the scene's models the board shows
// them on (content/scenes/models.json), by name.
struct Ground {
    std::string name;
    Color color;
};
const char* const GroundModels[] = {"Floor", "TrayHolder"};

std::vector<Ground> Grounds(const fs::path& contentDir) {
    fs::path file = contentDir / "scenes" / "models.json";
    std::ifstream in(file);
    // The last argument allows comments in the file. The outcome is tested inside the loop, so
    // that the message can name the model that is needed.
    Json doc = Json::parse(in, nullptr, false, true);
    std::vector<Ground> grounds;
    for (const char* name : GroundModels) {
        std::string where = std::string("scenes/models.json: ") + name;
        if (!in || doc.is_discarded() || !doc.is_object() || !doc.contains(name) || !doc[name].is_object())
            throw ContentError(where + " is missing: the kinds must stand out from its colour");
        const Json& parts = doc[name].value("parts", Json::array());
        // A throwaway kind that only carries the parts to MainColor. It needs neither OrientFaces
        // nor Normalize, since the drawing takes either winding and colours do not depend on size.
        Kind ground;
        for (size_t i = 0; i < parts.size(); ++i)
            ground.parts.push_back(BuildPart(parts[i], where + ".parts[" + std::to_string(i) + "]"));
        if (ground.parts.empty())
            throw ContentError(where + " needs a non-empty \"parts\" list");
        grounds.push_back({name, pack::models::MainColor(ground)});
    }
    return grounds;
}

// The looks every kind is held to. The figures go to `out` on every run, so that a change to the
// content shows what it did to them.
void CheckLooks(const std::vector<Kind>& kinds, const std::vector<Ground>& grounds, std::vector<std::string>& problems,
                std::ostream& out) {
    using namespace pack::models;
    // poses[i] belongs to kinds[i]. They are drawn once for each kind up front because the loop
    // below uses them again for each partner.
    std::vector<Poses> poses;
    poses.reserve(kinds.size());
    for (const Kind& k : kinds)
        poses.push_back(SilhouettePoses(k));
    std::map<int, std::vector<std::pair<float, std::string>>> alike; // by size class, most alike first
    // j starts after i, so each pair is compared once and no kind with itself.
    for (size_t i = 0; i < kinds.size(); ++i)
        for (size_t j = i + 1; j < kinds.size(); ++j) {
            // Only kinds of one size class are held against each other.
            if (kinds[i].sizeClass != kinds[j].sizeClass)
                continue;
            float likeness = Likeness(poses[i], poses[j]);
            alike[kinds[i].sizeClass].push_back({likeness, kinds[i].name + " ~ " + kinds[j].name});
            if (likeness >= MaxLikeness)
                problems.push_back(fmt::format("{} and {} look alike from above (likeness {:.2f}, below {:.2f} "
                                               "needed): give one a silhouette of its own",
                                               kinds[i].name, kinds[j].name, likeness, MaxLikeness));
        }
    for (auto& [sizeClass, pairs] : alike) {
        // Sorting through the reverse iterators puts the highest likeness first; the line then
        // shows three pairs or fewer.
        std::sort(pairs.rbegin(), pairs.rend());
        out << "  most alike " << ItemSizeClass::Name(sizeClass) << ":";
        for (size_t i = 0; i < std::min<size_t>(3, pairs.size()); ++i)
            out << fmt::format("{} {} {:.2f}", i ? "," : "", pairs[i].second, pairs[i].first);
        out << "\n";
    }
    // Pairs compare by figure first and then by name, so std::min keeps the worst kind together
    // with its name, and equal figures go to the name that sorts first.
    std::pair<float, std::string> thinnest{1e9f, ""}, shakiest{1e9f, ""};
    for (const Kind& k : kinds) {
        float thick = ThicknessPixels(k), tip = TipAngleDegrees(k);
        thinnest = std::min(thinnest, {thick, k.name});
        shakiest = std::min(shakiest, {tip, k.name});
        if (thick < MinThicknessPixels)
            problems.push_back(fmt::format("{} is {:.1f} px thick from above at game scale (at least {:.0f}): too "
                                           "thin to tap",
                                           k.name, thick, MinThicknessPixels));
        if (tip < MinTipDegrees)
            problems.push_back(fmt::format("{} does not stand on a stable face: it tips over at {:.1f} degrees (at "
                                           "least {:.0f}); give it a flat base under its middle",
                                           k.name, std::max(tip, 0.0f), MinTipDegrees));
    }
    if (!kinds.empty())
        out << fmt::format("  thinnest: {} {:.1f} px; least steady: {} tips at {:.1f} degrees\n", thinnest.second,
                           thinnest.first, shakiest.second, shakiest.first);
    // Seen from above on the floor and in the tray, a kind must stand out by its lightness alone (a
    // colour as light as the ground vanishes on a phone in the sun, and for a player who tells few
    // hues apart).
    for (const Ground& g : grounds) {
        float groundLightness = Lightness(g.color);
        std::pair<float, std::string> faintest{1e9f, ""};
        for (const Kind& k : kinds) {
            // The margin counts both ways: a kind passes by being lighter or darker than the
            // ground.
            float lightness = MeanLightness(k), margin = std::fabs(lightness - groundLightness);
            faintest = std::min(faintest, {margin, k.name});
            if (margin < MinLightnessMargin)
                problems.push_back(fmt::format("{} is too close to the {} in lightness: CIE L* {:.1f} from above on "
                                               "{:.1f} ({:.1f} apart, at least {:.0f}): make it lighter or darker",
                                               k.name, g.name, lightness, groundLightness, margin, MinLightnessMargin));
        }
        if (!kinds.empty())
            out << fmt::format("  faintest on the {} (L* {:.1f}): {}, {:.1f} L* apart\n", g.name, groundLightness,
                               faintest.second, faintest.first);
    }
    // Colours back the shapes up; the closest pair as a red-green colour-blind player sees them,
    // among kinds a level of one category mixes (one size class).
    std::pair<float, std::string> closest{1e9f, ""};
    // This pair is only reported; however close the colours are, no problem is recorded.
    for (size_t i = 0; i < kinds.size(); ++i)
        for (size_t j = i + 1; j < kinds.size(); ++j)
            if (kinds[i].sizeClass == kinds[j].sizeClass && kinds[i].category == kinds[j].category)
                closest = std::min(closest, {ColorDistance(Deuteranopia(MainColor(kinds[i])), Deuteranopia(MainColor(kinds[j]))),
                                             kinds[i].name + " ~ " + kinds[j].name});
    // Stays empty when no two kinds share size class and category, and then the line is left out.
    if (!closest.second.empty())
        out << fmt::format("  closest main colours under deuteranopia: {} (CIE76 {:.0f})\n", closest.second,
                           closest.first);
}

} // namespace

// Collects problems across the content and reports them together. With any problem no model or
// item resource is written, though the contact sheet still may be. Returns 2 for a wrong argument,
// 1 for problems or a failed write, and 0 when done.
TRAYFALL_PACK_STEP(models, "build the item models and item resources from content/models") {
    std::vector<std::string> problems;
    std::vector<Kind> kinds;
    fs::path contactSheet;
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        // Without a file name after it the option is not accepted here and falls through to the
        // error below.
        if (ctx.args[i] == "--contact-sheet" && i + 1 < ctx.args.size()) {
            contactSheet = ctx.args[++i];
            continue;
        }
        ctx.err << "trayfall-pack models: unknown argument \"" << ctx.args[i] << "\" (--contact-sheet FILE)\n";
        return 2;
    }
    try {
        auto table = ReadItemTable(ctx.contentDir / "tables" / "ItemInfo.json");
        std::map<std::string, Json> descriptions; // Category_Name -> description
        std::map<std::string, std::string> sourceOf;
        for (auto& entry : fs::directory_iterator(ctx.contentDir / "models")) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path());
            Json doc = Json::parse(in, nullptr, false, true);
            // The file's name is the category: "Cherry" in Fruit.json gets the key "Fruit_Cherry",
            // which also names the resources.
            std::string category = entry.path().stem().string();
            if (doc.is_discarded() || !doc.is_object()) {
                problems.push_back(entry.path().string() + ": not a JSON object of kinds");
                continue;
            }
            for (auto& [name, d] : doc.items()) {
                descriptions[category + "_" + name] = d;
                sourceOf[category + "_" + name] = entry.path().filename().string();
            }
        }
        // The keys the table asked for; what remains of the descriptions afterwards is reported as
        // unknown to the table.
        std::set<std::string> used;
        for (const TableKind& t : table) {
            std::string key = t.category + "_" + t.name;
            auto it = descriptions.find(key);
            if (it == descriptions.end()) {
                problems.push_back("models/" + t.category + ".json: no description of \"" + t.name +
                                   "\", which the item table lists");
                continue;
            }
            // Marked before the description is checked, so that a faulty one is reported for its
            // fault alone and not also as a stray.
            used.insert(key);
            std::string where = sourceOf[key] + ": " + t.name;
            // Caught for each kind, so one run lists the faults of several kinds; within a kind
            // the first one ends the work.
            try {
                if (!ItemSizeClass::IsValid(t.sizeClass))
                    throw ContentError(where + ": size class " + std::to_string(t.sizeClass) + " is not " +
                                       ItemSizeClass::Range());
                const Json& d = it->second;
                if (!d.is_object() || !d.contains("parts") || !d["parts"].is_array() || d["parts"].empty())
                    throw ContentError(where + " needs a non-empty \"parts\" list");
                OnlyKeys(d, {"parts", "rotateSpeed"}, where);
                Kind k;
                k.name = key;
                k.category = t.category;
                k.sizeClass = t.sizeClass;
                k.rotateSpeed = d.value("rotateSpeed", 100.0f);
                // Multisets sort and keep repeats: a sphere, a box and another sphere give
                // "box;sphere;sphere;" in whatever order the parts are written.
                std::multiset<std::string> shapes, colors;
                for (size_t i = 0; i < d["parts"].size(); ++i) {
                    k.parts.push_back(BuildPart(d["parts"][i], where + ".parts[" + std::to_string(i) + "]"));
                    shapes.insert(d["parts"][i].value("shape", std::string()));
                    colors.insert(k.parts.back().colorText);
                }
                for (auto& s : shapes)
                    k.shape += s + ";";
                for (auto& c : colors)
                    k.colors += c + ";";
                // Has to come before Normalize, whose centre of mass depends on the winding.
                for (auto& s : k.parts)
                    OrientFaces(s);
                // IsValid above has made sure that the size class can be used as an index.
                Normalize(k, ItemSizeClass::NominalExtent[static_cast<size_t>(t.sizeClass)]);
                kinds.push_back(std::move(k));
            } catch (const ContentError& e) {
                problems.push_back(e.what());
            }
        }
        for (auto& [key, d] : descriptions)
            if (!used.count(key))
                problems.push_back(sourceOf[key] + ": \"" + key.substr(key.find('_') + 1) +
                                   "\" is no kind of the item table");
        // Players who cannot tell the colours apart still tell the shapes apart.
        std::map<std::string, std::string> byShape, byColors;
        for (const Kind& k : kinds) {
            // emplace leaves an existing entry alone and returns it, so the message names the kind
            // that came first. Shapes are compared across all categories.
            if (auto [it, fresh] = byShape.emplace(k.shape, k.name); !fresh)
                problems.push_back(k.name + " has the shape of " + it->second +
                                   " (same primitives and proportions): kinds must differ in shape");
            std::string category = k.name.substr(0, k.name.find('_'));
            // The category is part of the key, so the same set of colours may return in another
            // category.
            if (auto [it, fresh] = byColors.emplace(category + ":" + k.colors, k.name); !fresh)
                problems.push_back(k.name + " has the colours of " + it->second +
                                   ": kinds of a category must differ in colour");
        }
        // The looks are measured only on a full set of kinds; after an earlier problem some may be
        // absent from `kinds`, and the figures would not describe the content.
        if (problems.empty())
            CheckLooks(kinds, Grounds(ctx.contentDir), problems, ctx.out);
    } catch (const ContentError& e) {
        problems.push_back(e.what());
    } catch (const fs::filesystem_error& e) {
        problems.push_back(std::string("models: ") + e.what());
    }
    // Drawn before the problems end the run, so that an author can look at the kinds that were
    // complained about. Kinds that failed to build are not on it.
    if (!contactSheet.empty() && !kinds.empty()) {
        // Copies only the ItemModel part of each kind; the duplicate texts are not needed for
        // drawing.
        std::vector<ItemModel> models(kinds.begin(), kinds.end());
        if (!pack::models::WriteContactSheet(models, contactSheet, ctx.err))
            return 1;
        ctx.out << "models: contact sheet written to " << contactSheet.string() << "\n";
    }
    if (!problems.empty()) {
        for (auto& p : problems)
            ctx.err << p << "\n";
        return 1;
    }
    for (const Kind& k : kinds) {
        // The first write that fails ends the step, and files written before it stay.
        if (!pack::WriteIfChanged(ctx.ResourcesDir() / "Models" / "Items" / (k.name + ".glb"), WriteGlb(k), ctx.err) ||
            !pack::WriteIfChanged(ctx.ResourcesDir() / "Items" / (k.name + ".prefab"), WritePrefab(k), ctx.err))
            return 1;
    }
    ctx.out << "models: " << kinds.size() << " item kinds\n";
    return 0;
}

// Shares BuildPart, OrientFaces and WriteGlb with the kinds but leaves out Normalize, which would
// centre and scale the model. The first faulty part ends the build.
std::string pack::BuildPartsGlb(const std::string& name, const Json& parts, const std::string& where) {
    if (!parts.is_array() || parts.empty())
        throw ContentError(where + " needs a non-empty \"parts\" list");
    Kind k;
    k.name = name;
    for (size_t i = 0; i < parts.size(); ++i) {
        k.parts.push_back(BuildPart(parts[i], where + ".parts[" + std::to_string(i) + "]"));
        OrientFaces(k.parts.back());
    }
    return WriteGlb(k);
}
