/*
 * Turns glTF bytes into a Model, and a Model into trees of nodes with mesh renderers. Load looks
 * in a process-wide cache, reads the file on a miss and hands its bytes to Parse, which runs
 * tinygltf with file callbacks limited to the model's folder. Parse then converts images,
 * materials, meshes and nodes in that order, because each stage refers to the earlier ones by
 * index. Indices that come from the file are range-checked during that conversion, so Instantiate
 * can follow them directly. The part list is parent-first, which lets Instantiate build the tree
 * in one pass.
 */
#include "engine/render/Model.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/render/MeshRenderer.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace engine {
namespace {

// The map is a function-local static, so it is built on first use. It holds shared pointers:
// clearing it drops only the cache's own reference.
std::map<std::string, std::shared_ptr<Model>>& Cache() {
    static std::map<std::string, std::shared_ptr<Model>> cache;
    return cache;
}

// Reads element `i` of an accessor as up to four floats (normalised integers become 0..1).
class AccessorReader {
public:
    // Any failed check leaves acc_ null, and that is all Ok() tests. Index -1 stands for an absent
    // attribute and takes the first return. The reader keeps pointers into the tinygltf model, so
    // that model must outlive it.
    AccessorReader(const tinygltf::Model& m, int index) {
        if (index < 0 || index >= static_cast<int>(m.accessors.size()))
            return;
        acc_ = &m.accessors[static_cast<size_t>(index)];
        if (acc_->bufferView < 0 || acc_->bufferView >= static_cast<int>(m.bufferViews.size())) {
            acc_ = nullptr;
            return;
        }
        const auto& view = m.bufferViews[static_cast<size_t>(acc_->bufferView)];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(m.buffers.size())) {
            acc_ = nullptr;
            return;
        }
        const auto& buf = m.buffers[static_cast<size_t>(view.buffer)].data;
        components_ = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(acc_->type));
        componentSize_ = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc_->componentType));
        if (components_ <= 0 || componentSize_ <= 0) {
            acc_ = nullptr;
            return;
        }
        // ByteStride gives the view's own stride, or the packed element size when the view sets
        // none, and a negative value when the layout is invalid.
        stride_ = acc_->ByteStride(view);
        if (stride_ <= 0) {
            acc_ = nullptr;
            return;
        }
        // The element range must lie inside the view and the view inside its buffer. Every
        // quantity comes from the file, so each sum and product is checked before it is formed:
        // a count near 2^64 must not wrap around to a range that seems to fit.
        const size_t element = static_cast<size_t>(components_ * componentSize_);
        const bool viewFits = view.byteOffset <= buf.size() && view.byteLength <= buf.size() - view.byteOffset;
        const bool startFits = viewFits && acc_->byteOffset <= view.byteLength;
        // Both subtractions depend on the test before them having passed; with startFits false the
        // room is 0 instead of a wrapped difference.
        const size_t room = startFits ? view.byteLength - acc_->byteOffset : 0;
        // The last element needs only its own bytes, not a full stride. With 12-byte elements,
        // stride 12 and 36 bytes of room, (36 - 12) / 12 = 2, so count - 1 may be at most 2 and
        // three elements fit. The test for count 0 comes first because count - 1 would wrap.
        const bool elementsFit =
            acc_->count == 0 ||
            (element <= room && acc_->count - 1 <= (room - element) / static_cast<size_t>(stride_));
        if (!startFits || !elementsFit) {
            acc_ = nullptr;
            return;
        }
        size_t begin = view.byteOffset + acc_->byteOffset;
        data_ = buf.data() + begin;
    }
    bool Ok() const { return acc_ != nullptr; }
    size_t Count() const { return acc_ ? acc_->count : 0; }
    int Components() const { return components_; }

    // Call only after Ok(), with i below Count() and c below Components(); nothing is checked
    // here. Values are copied out with memcpy because the file's bytes need not be aligned for
    // their type.
    float Get(size_t i, int c) const {
        const unsigned char* p = data_ + i * static_cast<size_t>(stride_) + static_cast<size_t>(c * componentSize_);
        bool norm = acc_->normalized;
        switch (acc_->componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return norm ? p[0] / 255.0f : p[0];
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            auto v = static_cast<int8_t>(p[0]);
            // Signed integers have one more negative step than positive: -128 / 127 is about
            // -1.008, so the result is held at -1.
            return norm ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return norm ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return norm ? std::max(v / 32767.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
        default:
            return 0;
        }
    }
    // Indices stay integers instead of passing through Get, because a float cannot hold every
    // value above 2^24: 16777217 would come back as 16777216. Component types not listed here give
    // 0.
    uint32_t GetIndex(size_t i) const {
        const unsigned char* p = data_ + i * static_cast<size_t>(stride_);
        switch (acc_->componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default:
            return 0;
        }
    }

private:
    const tinygltf::Accessor* acc_ = nullptr;
    const unsigned char* data_ = nullptr;
    int components_ = 0;
    int componentSize_ = 0;
    int stride_ = 0;
};

// Applied alike to positions, normals and node transforms, so that a mesh and the node carrying it
// stay in the same mirrored space.
Vector3 Mirror(Vector3 v) {
    return {-v.x, v.y, v.z};
}
// Mirroring along x keeps rotations about x and reverses those about y and z. A quarter turn about
// y, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707), a quarter turn the other way.
Quaternion Mirror(Quaternion q) {
    return {q.x, -q.y, -q.z, q.w};
}

// Expects a pure rotation in the upper 3x3, so the caller divides the scale out first. Each branch
// makes s four times one quaternion component and divides by it; choosing a branch by the trace or
// the largest diagonal entry keeps s away from zero. Identity: trace 3, s = 4, w = 1. A half turn
// about x has trace -1, takes the second branch with s = 4 and gets x = 1.
Quaternion FromMatrix(const Matrix4x4& m) {
    float tr = m(0, 0) + m(1, 1) + m(2, 2);
    Quaternion q;
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, 0.25f * s};
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2;
        q = {0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s};
    } else if (m(1, 1) > m(2, 2)) {
        float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2;
        q = {(m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s};
    } else {
        float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2;
        q = {(m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(1, 0) - m(0, 1)) / s};
    }
    return q.Normalized();
}

// Merges the primitives of one glTF mesh into a single vertex and index array, with one sub-mesh
// for each primitive kept. matIndex receives its entry together with the sub-mesh, so the two
// lists stay parallel; a skipped primitive adds to neither.
std::shared_ptr<Mesh> ConvertMesh(const tinygltf::Model& gm, const tinygltf::Mesh& src, std::vector<int>& matIndex,
                                  const std::string& where) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetName(src.name);
    bool needNormals = false;
    for (const auto& prim : src.primitives) {
        if (prim.mode != TINYGLTF_MODE_TRIANGLES) {
            Log::Error("Model::Load(): " + where + ": mesh \"" + src.name +
                       "\" has a primitive that is not triangles; skipped");
            continue;
        }
        auto pos = prim.attributes.find("POSITION");
        if (pos == prim.attributes.end())
            continue;
        AccessorReader p(gm, pos->second);
        if (!p.Ok() || p.Components() < 3) {
            Log::Error("Model::Load(): " + where + ": mesh \"" + src.name + "\" has unreadable positions; skipped");
            continue;
        }
        auto nIt = prim.attributes.find("NORMAL");
        auto uvIt = prim.attributes.find("TEXCOORD_0");
        AccessorReader n(gm, nIt == prim.attributes.end() ? -1 : nIt->second);
        AccessorReader uv(gm, uvIt == prim.attributes.end() ? -1 : uvIt->second);
        // An attribute is used only if it has exactly as many elements as the positions, since the
        // loop below reads it with the position's index.
        bool hasN = n.Ok() && n.Count() == p.Count() && n.Components() >= 3;
        bool hasUv = uv.Ok() && uv.Count() == p.Count() && uv.Components() >= 2;
        if (!hasN)
            needNormals = true;

        // The file's indices count from the primitive's own first vertex. If 24 vertices are
        // already stored, index 5 of this primitive becomes 29.
        uint32_t base = static_cast<uint32_t>(mesh->vertices.size());
        for (size_t i = 0; i < p.Count(); ++i) {
            MeshVertex v;
            v.position = Mirror(Vector3{p.Get(i, 0), p.Get(i, 1), p.Get(i, 2)});
            if (hasN)
                v.normal = Mirror(Vector3{n.Get(i, 0), n.Get(i, 1), n.Get(i, 2)}).Normalized();
            if (hasUv)
                v.uv = {uv.Get(i, 0), uv.Get(i, 1)};
            mesh->vertices.push_back(v);
        }
        SubMesh sub;
        sub.indexStart = static_cast<uint32_t>(mesh->indices.size());
        if (prim.indices >= 0) {
            AccessorReader ix(gm, prim.indices);
            if (!ix.Ok()) {
                Log::Error("Model::Load(): " + where + ": mesh \"" + src.name + "\" has unreadable indices; skipped");
                // Takes back the vertices just appended, so a dropped primitive leaves nothing
                // behind. Its sub-mesh has not been added yet.
                mesh->vertices.resize(base);
                continue;
            }
            // The bound i + 2 ignores an incomplete last triangle: 8 indices give triangles at 0
            // and 3, and the last two are left out.
            for (size_t i = 0; i + 2 < ix.Count(); i += 3) {
                uint32_t a = ix.GetIndex(i), b = ix.GetIndex(i + 1), c = ix.GetIndex(i + 2);
                // Tested before base is added: a larger index would land in another primitive's
                // vertices or past the end. The whole triangle goes, so the rest keep their
                // grouping in threes.
                if (a >= p.Count() || b >= p.Count() || c >= p.Count())
                    continue;
                mesh->indices.insert(mesh->indices.end(), {base + a, base + b, base + c});
            }
        } else {
            for (uint32_t i = 0; i + 2 < p.Count(); i += 3)
                mesh->indices.insert(mesh->indices.end(), {base + i, base + i + 1, base + i + 2});
        }
        // Taken as a difference rather than from the accessor's count, because triangles may have
        // been dropped.
        sub.indexCount = static_cast<uint32_t>(mesh->indices.size()) - sub.indexStart;
        mesh->subMeshes.push_back(sub);
        // May be -1 for no material, or out of range; Parse settles the latter once the material
        // count is known.
        matIndex.push_back(prim.material);
    }
    if (needNormals) {
        // Only vertices without normals should change, but glTF leaves normals out per primitive
        // rarely enough that recomputing all is the simpler honest answer.
        mesh->RecalculateNormals();
    }
    mesh->MarkChanged();
    return mesh;
}

// External files of a .gltf must lie inside its own folder: a model never reads elsewhere.
bool InsideBase(const std::string& file, void* user) {
    // Both paths must be canonical for the comparison to mean anything, as it works on the text of
    // the paths alone. With base /m, the file /m/tex/a.png gives tex/a.png and passes, while
    // /n/a.png gives ../n/a.png and is refused. An empty result means that no relative path
    // exists.
    const auto& base = *static_cast<const std::filesystem::path*>(user);
    std::error_code ec;
    auto full = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        return false;
    auto rel = full.lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

// Existence is answered honestly; the read refuses what lies outside, with a reason.
bool FileExistsInBase(const std::string& file, void*) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

// Paths are used as written: no home directory or environment variable is expanded.
std::string ExpandPath(const std::string& file, void*) {
    return file;
}

// The folder check comes before the file is opened. Reasons are appended to err, which ends up as
// the error text of Parse when loading fails.
bool ReadFileInBase(std::vector<unsigned char>* out, std::string* err, const std::string& file, void* user) {
    if (!InsideBase(file, user)) {
        if (err)
            *err += "refused to read \"" + file + "\" outside the model's folder\n";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (err)
            *err += "cannot read \"" + file + "\"\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Fills the write slot of the callback table; loading needs no writes, so each one is refused.
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

} // namespace

std::shared_ptr<Model> Model::Parse(const std::string& bytes, const std::filesystem::path& baseDir,
                                    std::string* error) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model gm;
    std::string err, warn;
    bool ok;
    std::string base = baseDir.string();
    std::error_code ec;
    // An empty baseDir, as Load passes for a bare file name, means the current directory. The
    // callbacks receive a pointer to this variable, so it must live until loading is done.
    std::filesystem::path canonicalBase = std::filesystem::weakly_canonical(baseDir.empty() ? "." : baseDir, ec);
    tinygltf::FsCallbacks fs{FileExistsInBase, ExpandPath, ReadFileInBase, NoWrite, &canonicalBase};
    loader.SetFsCallbacks(fs);
    if (bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0)
        ok = loader.LoadBinaryFromMemory(&gm, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<unsigned int>(bytes.size()), base);
    else
        ok = loader.LoadASCIIFromString(&gm, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), base);
    if (!ok) {
        if (error)
            *error = err.empty() ? "not a glTF model" : err;
        return nullptr;
    }
    if (!warn.empty())
        Log::Info("Model::Load(): " + warn);

    auto model = std::make_shared<Model>();
    std::string where = baseDir.string();
    for (const auto& img : gm.images) {
        // An image that cannot be used still takes a slot, as null, so that the file's image
        // indices remain valid indices into textures. The cast to size_t comes first so that the
        // whole product is formed in that width.
        if (img.image.empty() || img.width <= 0 || img.height <= 0 || img.component < 1 || img.component > 4 ||
            img.bits != 8 || img.image.size() < static_cast<size_t>(img.width) * img.height * img.component) {
            model->textures.push_back(nullptr);
            continue;
        }
        auto tex = std::make_shared<Texture>(img.width, img.height);
        tex->SetName(img.name.empty() ? img.uri : img.name);
        size_t count = static_cast<size_t>(img.width) * img.height;
        // Widens each pixel to four bytes. One or two components mean grey, or grey with alpha:
        // (200, 128) becomes (200, 200, 200, 128). Without an alpha component the pixel is opaque.
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* s = &img.image[i * static_cast<size_t>(img.component)];
            uint8_t* d = tex->Pixels() + i * 4;
            d[0] = s[0];
            d[1] = img.component >= 3 ? s[1] : s[0];
            d[2] = img.component >= 3 ? s[2] : s[0];
            d[3] = img.component == 4 ? s[3] : (img.component == 2 ? s[1] : 255);
        }
        tex->filter = FilterMode::Trilinear;
        tex->wrap = WrapMode::Repeat;
        model->textures.push_back(tex);
    }
    for (const auto& gmat : gm.materials) {
        auto mat = std::make_shared<Material>("Standard");
        mat->SetName(gmat.name);
        const auto& f = gmat.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4)
            mat->SetMainColor({static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                               static_cast<float>(f[3])});
        // A material names a texture, and the texture names the image, so two lookups are needed.
        // The pointer passed on may be null if that image was not usable.
        int texIndex = gmat.pbrMetallicRoughness.baseColorTexture.index;
        if (texIndex >= 0 && texIndex < static_cast<int>(gm.textures.size())) {
            int src = gm.textures[static_cast<size_t>(texIndex)].source;
            if (src >= 0 && src < static_cast<int>(model->textures.size()))
                mat->SetMainTexture(model->textures[static_cast<size_t>(src)]);
        }
        // Instantiate sets the same value on the material it makes for sub-meshes without one, so
        // both kinds start out alike.
        mat->SetFloat("_OutlineFactor", 0.0f);
        // glTF's roughness (1 when absent) read the other way round: how glossy the surface is.
        mat->SetFloat("_Glossiness",
                      1.0f - std::clamp(static_cast<float>(gmat.pbrMetallicRoughness.roughnessFactor), 0.0f, 1.0f));
        model->materials.push_back(mat);
    }
    for (const auto& gmesh : gm.meshes) {
        std::vector<int> mats;
        model->meshes.push_back(ConvertMesh(gm, gmesh, mats, where));
        // Instantiate tests only for a negative index before it reads the material list, so an
        // index past the end has to become -1 here.
        for (int& m : mats)
            if (m >= static_cast<int>(model->materials.size()))
                m = -1;
        model->meshMaterials.push_back(std::move(mats));
    }

    // Parts in parent-first order, from the default scene's roots (or every parentless node).
    std::vector<int> roots;
    int sceneIndex = gm.defaultScene >= 0 ? gm.defaultScene : 0;
    if (sceneIndex < static_cast<int>(gm.scenes.size())) {
        roots = gm.scenes[static_cast<size_t>(sceneIndex)].nodes;
    } else {
        std::vector<bool> isChild(gm.nodes.size(), false);
        for (const auto& n : gm.nodes)
            for (int c : n.children)
                if (c >= 0 && c < static_cast<int>(gm.nodes.size()))
                    isChild[static_cast<size_t>(c)] = true;
        for (size_t i = 0; i < gm.nodes.size(); ++i)
            if (!isChild[i])
                roots.push_back(static_cast<int>(i));
    }
    std::vector<std::pair<int, int>> stack; // (gltf node, parent part)
    // Pushed in reverse, because the stack returns the last entry first: roots A, B go in as B, A
    // and come out as A, B. Children are handled the same way below.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, -1});
    std::vector<bool> visited(gm.nodes.size(), false);
    while (!stack.empty()) {
        auto [gi, parent] = stack.back();
        stack.pop_back();
        // A node is placed once, under the parent that reaches it first. This also ends the walk
        // when the file's child links form a cycle.
        if (gi < 0 || gi >= static_cast<int>(gm.nodes.size()) || visited[static_cast<size_t>(gi)])
            continue;
        visited[static_cast<size_t>(gi)] = true;
        const auto& gn = gm.nodes[static_cast<size_t>(gi)];
        Part part;
        part.name = gn.name.empty() ? "Node" + std::to_string(gi) : gn.name;
        part.parent = parent;
        // A matrix takes precedence over separate translation, rotation and scale. glTF lists it
        // column by column and it is copied in that order, so elements 12 to 14 are the
        // translation.
        if (gn.matrix.size() == 16) {
            Matrix4x4 m;
            for (int k = 0; k < 16; ++k)
                m.m[k] = static_cast<float>(gn.matrix[static_cast<size_t>(k)]);
            Vector3 t{m.m[12], m.m[13], m.m[14]};
            // The scale along each axis is the length of that column. Dividing the columns by it
            // leaves the rotation that FromMatrix expects; a column of length zero is divided by 1
            // instead.
            Vector3 s{Vector3{m(0, 0), m(1, 0), m(2, 0)}.Magnitude(), Vector3{m(0, 1), m(1, 1), m(2, 1)}.Magnitude(),
                      Vector3{m(0, 2), m(1, 2), m(2, 2)}.Magnitude()};
            Matrix4x4 r = m;
            for (int row = 0; row < 3; ++row) {
                r(row, 0) /= s.x > 0 ? s.x : 1;
                r(row, 1) /= s.y > 0 ? s.y : 1;
                r(row, 2) /= s.z > 0 ? s.z : 1;
            }
            part.position = Mirror(t);
            part.rotation = Mirror(FromMatrix(r));
            // Scale is not mirrored: flipping x before and after a scaling along the axes cancels
            // out.
            part.scale = s;
        } else {
            // An array that is absent from the file is empty here, and the part then keeps its
            // default for that property.
            if (gn.translation.size() == 3)
                part.position =
                    Mirror(Vector3{static_cast<float>(gn.translation[0]), static_cast<float>(gn.translation[1]),
                                   static_cast<float>(gn.translation[2])});
            if (gn.rotation.size() == 4)
                part.rotation =
                    Mirror(Quaternion{static_cast<float>(gn.rotation[0]), static_cast<float>(gn.rotation[1]),
                                      static_cast<float>(gn.rotation[2]), static_cast<float>(gn.rotation[3])}
                               .Normalized());
            if (gn.scale.size() == 3)
                part.scale = {static_cast<float>(gn.scale[0]), static_cast<float>(gn.scale[1]),
                              static_cast<float>(gn.scale[2])};
        }
        // Each glTF mesh produced exactly one entry in meshes, so the file's index carries over
        // unchanged.
        part.mesh = gn.mesh >= 0 && gn.mesh < static_cast<int>(model->meshes.size()) ? gn.mesh : -1;
        // Taken before the part is appended, this is the part's own position. The children carry
        // it as their parent, so a parent's index is always below that of its children.
        int index = static_cast<int>(model->parts.size());
        model->parts.push_back(part);
        for (auto c = gn.children.rbegin(); c != gn.children.rend(); ++c)
            stack.push_back({*c, index});
    }
    return model;
}

// Only successes are cached, so a file that failed is tried again on the next call.
std::shared_ptr<Model> Model::Load(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
    // The canonical path lets different spellings of one file, such as a/../b.glb and b.glb, share
    // an entry. If it cannot be formed, the path as given is the key.
    std::string key = ec ? file.string() : canonical.string();
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    std::ifstream in(file, std::ios::binary);
    std::string why;
    std::shared_ptr<Model> model;
    if (!in) {
        why = "cannot open the file";
    } else {
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        model = Parse(bytes, file.parent_path(), &why);
    }
    if (!model) {
        Log::Error("Model::Load(): " + file.string() + ": " + why);
        if (error)
            *error = why;
        return nullptr;
    }
    model->SetName(file.stem().string());
    cache[key] = model;
    return model;
}

// Models still held elsewhere live on, but the next Load of the same file reads it again and
// returns a different object.
void Model::ClearCache() {
    Cache().clear();
}

// made[i] is the node built for parts[i], which is what lets a part find its parent by index.
// Parts without a parent hang under the extra root node, so a model with several roots still
// returns one node.
Node* Model::Instantiate(Node* parent) const {
    Node* root = Node::Create(Name().empty() ? "Model" : Name(), parent);
    std::vector<Node*> made;
    made.reserve(parts.size());
    for (const Part& p : parts) {
        Node* owner =
            p.parent >= 0 && p.parent < static_cast<int>(made.size()) ? made[static_cast<size_t>(p.parent)] : root;
        Node* n = Node::Create(p.name, owner);
        Transform& t = n->GetTransform();
        t.SetLocalPosition(p.position);
        t.SetLocalRotation(p.rotation);
        t.SetLocalScale(p.scale);
        if (p.mesh >= 0) {
            auto* r = n->AddComponent<MeshRenderer>();
            r->mesh = meshes[static_cast<size_t>(p.mesh)];
            // One material is pushed per sub-mesh, in sub-mesh order, including those without a
            // material of their own; leaving one out would shift the rest onto the wrong
            // sub-meshes.
            for (int mi : meshMaterials[static_cast<size_t>(p.mesh)]) {
                if (mi >= 0) {
                    r->materials.push_back(materials[static_cast<size_t>(mi)]->Clone());
                } else {
                    auto m = std::make_shared<Material>("Standard");
                    m->SetFloat("_OutlineFactor", 0.0f);
                    r->materials.push_back(m);
                }
            }
        }
        made.push_back(n);
    }
    return root;
}

} // namespace engine
