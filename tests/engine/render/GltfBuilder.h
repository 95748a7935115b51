// Builds small glTF 2.0 files for tests: a cube (or any triangle list) with a base colour and an
// optional texture, as JSON with an embedded buffer, as JSON with an external buffer, or as .glb.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace gltftest {

// Packs three bytes at a time into 24 bits and writes them as four 6-bit characters: "Man" becomes
// "TWFu". The uint8_t casts keep bytes above 127 from being sign-extended into the neighbouring
// bits. Empty input gives an empty string.
inline std::string Base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += t[v & 63];
    }
    // One byte left over fills two characters and two pads ("M" gives "TQ=="); two bytes fill
    // three characters and one pad ("Ma" gives "TWE=").
    if (i + 1 == in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Flat arrays: three floats for a position or normal, two for a uv. Build takes the vertex count
// from the positions alone, so the normals and uvs must describe the same number of vertices. The
// 16-bit indices cannot address a vertex above 65535.
struct Geometry {
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
};

// A cube of edge `size` centred on the origin, faces wound counter-clockwise seen from outside
// (glTF's rule in its right-handed space).
inline Geometry Cube(float size = 1.0f) {
    Geometry g;
    float h = size * 0.5f;
    // In each row u x v equals the normal, which is what makes the corner order below
    // counter-clockwise from outside. Keep that when changing an axis.
    const float faces[6][9] = {// normal, u axis, v axis
                               {1, 0, 0, 0, 0, -1, 0, 1, 0}, {-1, 0, 0, 0, 0, 1, 0, 1, 0},
                               {0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, -1, 0, 1, 0, 0, 0, 0, 1},
                               {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}};
    for (const auto& f : faces) {
        // Faces do not share vertices, since each needs its own normal: 6 x 4 = 24 vertices, with
        // base running 0, 4, 8 up to 20.
        uint16_t base = static_cast<uint16_t>(g.positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // Starts at the face's centre and steps along both axes. With size 1, the first corner
            // of the first face is ((1, 0, 0) - (0, 0, -1) - (0, 1, 0)) * 0.5 = (0.5, -0.5, 0.5).
            for (int k = 0; k < 3; ++k)
                g.positions.push_back((f[k] + c[0] * f[3 + k] + c[1] * f[6 + k]) * h);
            for (int k = 0; k < 3; ++k)
                g.normals.push_back(f[k]);
            g.uvs.push_back((c[0] + 1) * 0.5f);
            // Flipped because glTF puts the texture's origin at the top left: the upper corners
            // get v = 0.
            g.uvs.push_back((1 - c[1]) * 0.5f);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            g.indices.push_back(static_cast<uint16_t>(base + i));
    }
    return g;
}

// The defaults give a white, untextured mesh at the origin. Build does not read bufferUri; only
// Gltf does, so it has no effect on a .glb.
struct Options {
    float color[4] = {1, 1, 1, 1};
    std::string textureDataUri; // "data:image/png;base64,..." or empty
    std::string bufferUri;      // external buffer file name; empty: embedded
    std::string nodeName = "Body";
    float translation[3] = {0, 0, 0};
};

// The JSON document and the binary buffer it describes.
inline std::pair<nlohmann::json, std::string> Build(const Geometry& g, const Options& o) {
    std::string bin;
    // Pads after each block so that the next one starts on a multiple of four: three indices take
    // 6 bytes and are followed by two zeros.
    auto append = [&bin](const void* p, size_t n) {
        bin.append(static_cast<const char*>(p), n);
        while (bin.size() % 4)
            bin.push_back('\0');
    };
    // Each offset is read just before its block is appended. The views further down use the
    // unpadded sizes as their lengths, so the padding belongs to no view.
    size_t posOff = bin.size();
    append(g.positions.data(), g.positions.size() * 4);
    size_t nOff = bin.size();
    append(g.normals.data(), g.normals.size() * 4);
    size_t uvOff = bin.size();
    append(g.uvs.data(), g.uvs.size() * 4);
    size_t iOff = bin.size();
    append(g.indices.data(), g.indices.size() * 2);
    size_t count = g.positions.size() / 3;
    // glTF requires min and max on the position accessor. The starting values assume coordinates
    // within plus or minus 1e9.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], g.positions[i * 3 + k]);
            hi[k] = std::max(hi[k], g.positions[i * 3 + k]);
        }
    using nlohmann::json;
    // The document leaves here without its "buffers" entry; Gltf or Glb adds it, because the two
    // formats refer to the binary differently.
    json j;
    j["asset"] = {{"version", "2.0"}};
    j["scene"] = 0;
    j["scenes"] = json::array({{{"nodes", {0}}}});
    // Node 0 is the parent and node 1 carries the mesh and the translation, so a reader has to
    // follow the hierarchy to place the cube.
    j["nodes"] = json::array(
        {{{"name", "Root"}, {"children", {1}}},
         {{"name", o.nodeName}, {"mesh", 0}, {"translation", {o.translation[0], o.translation[1], o.translation[2]}}}});
    json attrs = {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}};
    j["meshes"] = json::array(
        {{{"name", "Cube"}, {"primitives", json::array({{{"attributes", attrs}, {"indices", 3}, {"material", 0}}})}}});
    json pbr = {{"baseColorFactor", {o.color[0], o.color[1], o.color[2], o.color[3]}}};
    if (!o.textureDataUri.empty()) {
        pbr["baseColorTexture"] = {{"index", 0}};
        j["images"] = json::array({{{"uri", o.textureDataUri}}});
        j["textures"] = json::array({{{"source", 0}}});
    }
    j["materials"] = json::array({{{"name", "Paint"}, {"pbrMetallicRoughness", pbr}}});
    j["bufferViews"] = json::array({{{"buffer", 0}, {"byteOffset", posOff}, {"byteLength", g.positions.size() * 4}},
                                    {{"buffer", 0}, {"byteOffset", nOff}, {"byteLength", g.normals.size() * 4}},
                                    {{"buffer", 0}, {"byteOffset", uvOff}, {"byteLength", g.uvs.size() * 4}},
                                    {{"buffer", 0}, {"byteOffset", iOff}, {"byteLength", g.indices.size() * 2}}});
    // Accessor n reads buffer view n, and the mesh names accessors by position: 0 to 2 as
    // attributes, 3 as indices. Reordering one list means changing the others.
    j["accessors"] =
        json::array({{{"bufferView", 0},
                      {"componentType", 5126},
                      {"count", count},
                      {"type", "VEC3"},
                      {"min", {lo[0], lo[1], lo[2]}},
                      {"max", {hi[0], hi[1], hi[2]}}},
                     {{"bufferView", 1}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}},
                     {{"bufferView", 2}, {"componentType", 5126}, {"count", count}, {"type", "VEC2"}},
                     {{"bufferView", 3}, {"componentType", 5123}, {"count", g.indices.size()}, {"type", "SCALAR"}}});
    return {j, bin};
}

// A .gltf text: with the buffer embedded as a data URI unless `o.bufferUri` names a file (the
// caller writes the returned binary there).
inline std::string Gltf(const Geometry& g, const Options& o, std::string* binaryOut = nullptr) {
    auto [j, bin] = Build(g, o);
    j["buffers"] = nlohmann::json::array(
        {{{"byteLength", bin.size()},
          {"uri", o.bufferUri.empty() ? "data:application/octet-stream;base64," + Base64(bin) : o.bufferUri}}});
    if (binaryOut)
        *binaryOut = bin;
    return j.dump();
}

// A .glb of a document and its binary buffer (Build's pair, perhaps altered by the caller).
inline std::string Glb(nlohmann::json j, std::string bin) {
    // A buffer without a uri stands for the file's own binary chunk. Its length is taken before
    // the padding below, so the chunk may be up to three bytes longer.
    j["buffers"] = nlohmann::json::array({{{"byteLength", bin.size()}}});
    std::string text = j.dump();
    // Chunks must end on a multiple of four; spaces keep the JSON valid, while the binary is
    // filled with zeros.
    while (text.size() % 4)
        text.push_back(' ');
    while (bin.size() % 4)
        bin.push_back('\0');
    // Copies the bytes in the machine's own order; GLB is little-endian, so this relies on a
    // little-endian host.
    auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    std::string out = "glTF";
    u32(out, 2);
    // The total counts the 12-byte header and both 8-byte chunk headers: 100 bytes of JSON and 840
    // of binary give 968. It has to come after the padding.
    u32(out, static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    u32(out, static_cast<uint32_t>(text.size()));
    u32(out, 0x4E4F534A);
    out += text;
    u32(out, static_cast<uint32_t>(bin.size()));
    u32(out, 0x004E4942);
    out += bin;
    return out;
}

inline std::string Glb(const Geometry& g, const Options& o) {
    auto [j, bin] = Build(g, o);
    return Glb(std::move(j), std::move(bin));
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file can be read straight
    // afterwards.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace gltftest
