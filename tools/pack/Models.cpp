// trayfall-pack models: builds one model and one item resource per kind of the item table from the
// parametric descriptions in content/models/<Category>.json.
//
// A description composes primitives, each with its own colour:
//   {"Cherry": {"rotateSpeed": 100,                       // optional, degrees per second in the tray
//               "parts": [{"shape": "sphere", "size": [1, 1, 1], "at": [0, 0, 0], "rot": [0, 0, 30],
//                          "color": "#C8102E"}, ...]}, ...}
// Shapes: "sphere" (an ellipsoid of the size's diameters), "box", "cylinder" and "cone" (along y, the
// cone's tip up), "torus" (around y; size x and z are the outer diameters, y the tube's thickness).
// "at" is the centre, "rot" Euler degrees (z, then x, then y). Units are free: the model is centred,
// laid with its long axis along x and scaled to its size class's nominal extent.
//
// Written: Resources/Models/Items/<Category>_<Name>.glb (glTF 2.0) and Resources/Items/<Category>_<Name>.prefab,
// the item resource: a rigid body, a convex hull collider from the model's vertices and the Item
// component showing the model. No two kinds share a shape, and no two of a category their colours.
#include "tools/pack/ModelParts.h"
#include "tools/pack/PackStep.h"

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "game/tables/ItemSizeClass.h"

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

struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Vertex {
    Vector3 p, n;
};

// The triangles of one part, in one colour.
struct Surface {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    Color color;
    std::string colorText;
};

// ---- primitives at unit size (diameter 1), centred ----------------------------------------

void AddQuadStrip(Surface& s, int rows, int cols, bool wrapCols) {
    int stride = cols + (wrapCols ? 0 : 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto at = [&](int rr, int cc) { return static_cast<uint32_t>(rr * stride + (wrapCols ? cc % cols : cc)); };
            s.indices.insert(s.indices.end(), {at(r, c), at(r + 1, c), at(r + 1, c + 1)});
            s.indices.insert(s.indices.end(), {at(r, c), at(r + 1, c + 1), at(r, c + 1)});
        }
}

Surface Sphere() {
    Surface s;
    const int rings = 12, segments = 18;
    for (int r = 0; r <= rings; ++r) {
        float phi = Pi * static_cast<float>(r) / rings;
        for (int c = 0; c < segments; ++c) {
            float theta = 2 * Pi * static_cast<float>(c) / segments;
            Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            s.vertices.push_back({n * 0.5f, n});
        }
    }
    AddQuadStrip(s, rings, segments, true);
    return s;
}

void AddDisc(Surface& s, float y, float radius, int segments, bool up) {
    auto center = static_cast<uint32_t>(s.vertices.size());
    Vector3 n{0, up ? 1.0f : -1.0f, 0};
    s.vertices.push_back({{0, y, 0}, n});
    for (int c = 0; c < segments; ++c) {
        float theta = 2 * Pi * static_cast<float>(c) / segments;
        s.vertices.push_back({{radius * std::cos(theta), y, radius * std::sin(theta)}, n});
    }
    for (int c = 0; c < segments; ++c)
        s.indices.insert(s.indices.end(), {center, center + 1 + static_cast<uint32_t>(c),
                                           center + 1 + static_cast<uint32_t>((c + 1) % segments)});
}

Surface Cylinder(float topRadius) {
    Surface s;
    const int segments = 18;
    float slope = 0.5f - topRadius; // radius lost over the height of 1
    for (int r = 0; r <= 1; ++r) {
        float y = r == 0 ? -0.5f : 0.5f, radius = r == 0 ? 0.5f : topRadius;
        for (int c = 0; c < segments; ++c) {
            float theta = 2 * Pi * static_cast<float>(c) / segments;
            Vector3 n = Vector3{std::cos(theta), slope, std::sin(theta)}.Normalized();
            // A cone's tip gets the side's normal too (radius 0 collapses the ring).
            s.vertices.push_back({{radius * std::cos(theta), y, radius * std::sin(theta)}, n});
        }
    }
    AddQuadStrip(s, 1, segments, true);
    AddDisc(s, -0.5f, 0.5f, segments, false);
    if (topRadius > 0)
        AddDisc(s, 0.5f, topRadius, segments, true);
    return s;
}

Surface Box() {
    Surface s;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& n : normals) {
        Vector3 u = std::fabs(n.y) > 0.5f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
        Vector3 v = Vector3::Cross(n, u);
        auto base = static_cast<uint32_t>(s.vertices.size());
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
    float r = tube / 2, R = 0.5f - r;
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

// ---- content -------------------------------------------------------------------------------

Vector3 ReadVector(const Json& j, const std::string& where, Vector3 fallback) {
    if (j.is_null())
        return fallback;
    if (!j.is_array() || j.size() != 3 || !std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); }))
        throw ContentError(where + " must be a list of three numbers");
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

Color ReadColor(const Json& j, const std::string& where) {
    Color c;
    if (!j.is_string() || !Color::FromHex(j.get<std::string>().c_str(), c))
        throw ContentError(where + " must be a colour \"#RRGGBB\"");
    return c;
}

void OnlyKeys(const Json& j, std::initializer_list<const char*> keys, const std::string& where) {
    for (auto& [key, value] : j.items())
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
            throw ContentError(where + " has an unknown key \"" + key + "\"");
}

struct Kind {
    std::string name; // Category_Name
    int sizeClass = 0;
    float rotateSpeed = 100;
    std::vector<Surface> parts;
    std::string shape;  // shapes and proportions: kinds must differ here, colours aside
    std::string colors; // the colours, sorted
};

Surface BuildPart(const Json& part, const std::string& where) {
    if (!part.is_object())
        throw ContentError(where + " must be an object");
    OnlyKeys(part, {"shape", "size", "at", "rot", "color", "tube"}, where);
    std::string shape = part.value("shape", std::string());
    Surface s;
    if (shape == "sphere")
        s = Sphere();
    else if (shape == "box")
        s = Box();
    else if (shape == "cylinder")
        s = Cylinder(0.5f);
    else if (shape == "cone")
        s = Cylinder(0);
    else if (shape == "torus")
        s = Torus(std::clamp(part.value("tube", 0.35f), 0.05f, 0.95f));
    else
        throw ContentError(where + " has the unknown shape \"" + shape + "\" (sphere, box, cylinder, cone, torus)");
    Vector3 size = ReadVector(part.value("size", Json()), where + ".size", {1, 1, 1});
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        throw ContentError(where + ".size must be above 0");
    Vector3 at = ReadVector(part.value("at", Json()), where + ".at", {});
    Quaternion rot = Quaternion::Euler(ReadVector(part.value("rot", Json()), where + ".rot", {}));
    s.color = ReadColor(part.value("color", Json()), where + ".color");
    s.colorText = part["color"].get<std::string>();
    for (Vertex& v : s.vertices) {
        v.p = rot * Vector3::Scale(v.p, size) + at;
        // Normals of a scaled surface scale inversely.
        v.n = (rot * Vector3{v.n.x / size.x, v.n.y / size.y, v.n.z / size.z}).Normalized();
    }
    return s;
}

// Centred, long axis along x, largest dimension `extent`.
void Normalize(Kind& k, float extent) {
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (auto& s : k.parts)
        for (auto& v : s.vertices) {
            lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
            hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
        }
    Vector3 size = hi - lo, mid = (hi + lo) * 0.5f;
    // Lay tall or deep kinds down so that the long axis runs along x.
    Quaternion lay = Quaternion::Identity();
    if (size.y > size.x * 1.001f && size.y >= size.z)
        lay = Quaternion::Euler(0, 0, -90);
    else if (size.z > size.x * 1.001f && size.z > size.y)
        lay = Quaternion::Euler(0, 90, 0);
    float scale = extent / std::max({size.x, size.y, size.z});
    for (auto& s : k.parts)
        for (auto& v : s.vertices) {
            v.p = lay * ((v.p - mid) * scale);
            v.n = (lay * v.n).Normalized();
        }
    Vector3 laid = lay * size;
    std::ostringstream sig;
    sig.precision(2);
    sig << std::fixed << std::fabs(laid.y) / std::fabs(laid.x) << "/" << std::fabs(laid.z) / std::fabs(laid.x);
    k.shape += sig.str();
}

// Each triangle faces out: counter-clockwise seen from the side its vertex normals point to.
void OrientFaces(Surface& s) {
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
        const Vertex &a = s.vertices[s.indices[i]], &b = s.vertices[s.indices[i + 1]],
                     &c = s.vertices[s.indices[i + 2]];
        Vector3 face = Vector3::Cross(b.p - a.p, c.p - a.p);
        if (Vector3::Dot(face, a.n + b.n + c.n) < 0)
            std::swap(s.indices[i + 1], s.indices[i + 2]);
    }
}

// ---- glTF ----------------------------------------------------------------------------------

struct Bin {
    std::string bytes;
    void Align() {
        while (bytes.size() % 4)
            bytes.push_back('\0');
    }
    template <class T> size_t Put(const std::vector<T>& v) {
        Align();
        size_t at = bytes.size();
        bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
        return at;
    }
};

float Round4(float v) {
    return std::round(v * 10000.0f) / 10000.0f;
}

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
        if (!materialOf.count(s.colorText)) {
            materialOf[s.colorText] = static_cast<int>(materials.size());
            materials.push_back({{"name", s.colorText},
                                 {"pbrMetallicRoughness",
                                  {{"baseColorFactor", {s.color.r, s.color.g, s.color.b, 1.0}},
                                   {"metallicFactor", 0.0},
                                   {"roughnessFactor", 0.75}}}});
        }
        std::vector<float> positions, normals;
        Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const Vertex& v : s.vertices) {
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
        int pv = view(bin.Put(positions), positions.size() * 4, 34962);
        int nv = view(bin.Put(normals), normals.size() * 4, 34962);
        int iv = view(bin.Put(s.indices), s.indices.size() * 4, 34963);
        auto count = s.vertices.size();
        accessors.push_back({{"bufferView", pv},
                             {"componentType", 5126},
                             {"count", count},
                             {"type", "VEC3"},
                             {"min", {lo.x, lo.y, lo.z}},
                             {"max", {hi.x, hi.y, hi.z}}});
        accessors.push_back({{"bufferView", nv}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
        accessors.push_back(
            {{"bufferView", iv}, {"componentType", 5125}, {"count", s.indices.size()}, {"type", "SCALAR"}});
        auto a = static_cast<int>(accessors.size());
        primitives.push_back({{"attributes", {{"POSITION", a - 3}, {"NORMAL", a - 2}}},
                              {"indices", a - 1},
                              {"material", materialOf[s.colorText]}});
    }
    bin.Align();
    doc["meshes"] = Json::array({{{"name", k.name}, {"primitives", primitives}}});
    doc["materials"] = materials;
    doc["buffers"] = Json::array({{{"byteLength", bin.bytes.size()}}});
    doc["bufferViews"] = views;
    doc["accessors"] = accessors;

    std::string json = doc.dump();
    while (json.size() % 4)
        json.push_back(' ');
    std::string out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    out.append("glTF");
    put32(2);
    put32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.bytes.size()));
    put32(static_cast<uint32_t>(json.size()));
    out.append("JSON");
    out.append(json);
    put32(static_cast<uint32_t>(bin.bytes.size()));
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
    std::vector<Vector3> hull;
    {
        engine::Runtime rt;
        engine::Node* probe = engine::Node::Create("Probe");
        auto* c = probe->AddComponent<engine::ConvexHullCollider>();
        c->SetPoints(cloud);
        hull = c->HullVertices();
    }
    auto round4 = [](float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; };
    Json points = Json::array();
    for (Vector3 p : hull)
        points.push_back({round4(p.x), round4(p.y), round4(p.z)});
    const Json components[] = {
        {{"type", "Rigidbody"}, {"fields", {{"mass", 1.0}}}},
        {{"type", "ConvexHullCollider"}, {"fields", {{"points", points}}}},
        {{"type", "Item"}, {"fields", {{"modelName", "Models\\Items\\" + k.name}, {"rotateSpeed", k.rotateSpeed}}}},
    };
    // One line per component keeps the files short and their diffs readable.
    std::string out =
        "{\"name\": " + Json(k.name).dump() + ",\n \"transform\": {\"type\": \"Transform\"},\n \"components\": [";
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
    Json doc = Json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("data") || !doc["data"].is_array())
        throw ContentError(file.string() + ": not a table (no \"data\" list)");
    std::vector<TableKind> kinds;
    for (auto& row : doc["data"])
        kinds.push_back(
            {row.value("itemCategory", std::string()), row.value("itemName", std::string()), row.value("itemSize", 0)});
    return kinds;
}

} // namespace

TRAYFALL_PACK_STEP(models, "build the item models and item resources from content/models") {
    std::vector<std::string> problems;
    std::vector<Kind> kinds;
    try {
        auto table = ReadItemTable(ctx.contentDir / "tables" / "ItemInfo.json");
        std::map<std::string, Json> descriptions; // Category_Name -> description
        std::map<std::string, std::string> sourceOf;
        for (auto& entry : fs::directory_iterator(ctx.contentDir / "models")) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path());
            Json doc = Json::parse(in, nullptr, false, true);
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
        std::set<std::string> used;
        for (const TableKind& t : table) {
            std::string key = t.category + "_" + t.name;
            auto it = descriptions.find(key);
            if (it == descriptions.end()) {
                problems.push_back("models/" + t.category + ".json: no description of \"" + t.name +
                                   "\", which the item table lists");
                continue;
            }
            used.insert(key);
            std::string where = sourceOf[key] + ": " + t.name;
            try {
                if (t.sizeClass < 1 || t.sizeClass > 4)
                    throw ContentError(where + ": size class " + std::to_string(t.sizeClass) + " is not 1-4");
                const Json& d = it->second;
                if (!d.is_object() || !d.contains("parts") || !d["parts"].is_array() || d["parts"].empty())
                    throw ContentError(where + " needs a non-empty \"parts\" list");
                OnlyKeys(d, {"parts", "rotateSpeed"}, where);
                Kind k;
                k.name = key;
                k.sizeClass = t.sizeClass;
                k.rotateSpeed = d.value("rotateSpeed", 100.0f);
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
                Normalize(k, ItemSizeClass::NominalExtent[static_cast<size_t>(t.sizeClass)]);
                for (auto& s : k.parts)
                    OrientFaces(s);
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
            if (auto [it, fresh] = byShape.emplace(k.shape, k.name); !fresh)
                problems.push_back(k.name + " has the shape of " + it->second +
                                   " (same primitives and proportions): kinds must differ in shape");
            std::string category = k.name.substr(0, k.name.find('_'));
            if (auto [it, fresh] = byColors.emplace(category + ":" + k.colors, k.name); !fresh)
                problems.push_back(k.name + " has the colours of " + it->second +
                                   ": kinds of a category must differ in colour");
        }
    } catch (const ContentError& e) {
        problems.push_back(e.what());
    } catch (const fs::filesystem_error& e) {
        problems.push_back(std::string("models: ") + e.what());
    }
    if (!problems.empty()) {
        for (auto& p : problems)
            ctx.err << p << "\n";
        return 1;
    }
    for (const Kind& k : kinds) {
        if (!pack::WriteIfChanged(ctx.ResourcesDir() / "Models" / "Items" / (k.name + ".glb"), WriteGlb(k), ctx.err) ||
            !pack::WriteIfChanged(ctx.ResourcesDir() / "Items" / (k.name + ".prefab"), WritePrefab(k), ctx.err))
            return 1;
    }
    ctx.out << "models: " << kinds.size() << " item kinds\n";
    return 0;
}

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
