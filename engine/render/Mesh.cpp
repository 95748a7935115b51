/*
 * Builds and repairs triangle lists on the CPU and keeps the bounds and version in step with them.
 * The shape builders append vertices and indices, then run FixWinding(), which ends in
 * MarkChanged(); code that edits the arrays by hand has to make that last call itself. Graphics
 * objects are touched only through the handle given up in the destructor.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace engine {

Mesh::~Mesh() {
    ReleaseGpuHandle(gpu_, false);
}

void Mesh::MarkChanged() {
    if (vertices.empty()) {
        boundsMin_ = boundsMax_ = {};
    } else {
        // Starting from a real vertex matters: a mesh spanning x 5 to 7 would get a minimum of 0
        // if the search began at the origin.
        boundsMin_ = boundsMax_ = vertices[0].position;
        for (auto& v : vertices) {
            boundsMin_ = {std::min(boundsMin_.x, v.position.x), std::min(boundsMin_.y, v.position.y),
                          std::min(boundsMin_.z, v.position.z)};
            boundsMax_ = {std::max(boundsMax_.x, v.position.x), std::max(boundsMax_.y, v.position.y),
                          std::max(boundsMax_.z, v.position.z)};
        }
    }
    // The handle remembers the version it uploaded, so a raised number marks its buffers as out of
    // date.
    ++version_;
}

// Without sub-meshes the whole index list is returned whatever i is. With them, an i past the end
// gives an empty range.
SubMesh Mesh::GetSubMesh(size_t i) const {
    if (subMeshes.empty())
        return {0, static_cast<uint32_t>(indices.size())};
    return i < subMeshes.size() ? subMeshes[i] : SubMesh{};
}

void Mesh::RecalculateNormals() {
    for (auto& v : vertices)
        v.normal = {};
    // Testing i + 2 leaves out an incomplete last triangle and avoids subtracting from an unsigned
    // size below 3.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
            continue;
        // Front faces wind with the cross product pointing inwards, so the outward normal is its opposite.
        Vector3 n =
            -Vector3::Cross(vertices[b].position - vertices[a].position, vertices[c].position - vertices[a].position);
        // The cross product is as long as twice the triangle's area, so large triangles pull a
        // shared normal further than small ones. Vertices that merely coincide in position are
        // summed separately, which keeps an edge between them hard.
        vertices[a].normal += n;
        vertices[b].normal += n;
        vertices[c].normal += n;
    }
    for (auto& v : vertices)
        v.normal = v.normal.Normalized();
    MarkChanged();
}

void Mesh::FixWinding() {
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
            continue;
        Vector3 n = vertices[a].normal + vertices[b].normal + vertices[c].normal;
        Vector3 cr =
            Vector3::Cross(vertices[b].position - vertices[a].position, vertices[c].position - vertices[a].position);
        // A positive dot product means the triangle winds outwards; swapping two corners reverses
        // it. Triangles with no area give 0 and stay as they are.
        if (Vector3::Dot(cr, n) > 0)
            std::swap(indices[i + 1], indices[i + 2]);
    }
    MarkChanged();
}

// u and v are half edges, so the corners lie at center ± u ± v and the face measures 2|u| by 2|v|.
// Texture v is 0 on the +v side and 1 on the opposite one.
static void AddFace(Mesh& m, Vector3 center, Vector3 u, Vector3 v, Vector3 n) {
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({center - u - v, n, {0, 1}});
    m.vertices.push_back({center + u - v, n, {1, 1}});
    m.vertices.push_back({center + u + v, n, {1, 0}});
    m.vertices.push_back({center - u + v, n, {0, 0}});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        m.indices.push_back(base + i);
}

std::shared_ptr<Mesh> Mesh::Cube(float size) {
    auto m = std::make_shared<Mesh>();
    float h = size * 0.5f;
    AddFace(*m, {h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0});
    AddFace(*m, {-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0});
    AddFace(*m, {0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
    AddFace(*m, {0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
    AddFace(*m, {0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
    AddFace(*m, {0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1});
    m->FixWinding();
    m->SetName("Cube");
    return m;
}

std::shared_ptr<Mesh> Mesh::Plane(float size) {
    auto m = std::make_shared<Mesh>();
    float h = size * 0.5f;
    AddFace(*m, {0, 0, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
    m->FixWinding();
    m->SetName("Plane");
    return m;
}

std::shared_ptr<Mesh> Mesh::Quad() {
    auto m = std::make_shared<Mesh>();
    AddFace(*m, {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1});
    m->FixWinding();
    m->SetName("Quad");
    return m;
}

// Each ring repeats its first position at the end so that u can reach 1 at the seam instead of
// jumping back to 0. With 24 segments there are 12 bands, 13 rows of 25 vertices and 1728 indices.
std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments) {
    auto m = std::make_shared<Mesh>();
    segments = std::max(segments, 4);
    int rings = segments / 2;
    for (int r = 0; r <= rings; ++r) {
        float phi = Mathf::PI * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            float theta = 2.0f * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
            Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            m->vertices.push_back({n * radius,
                                   n,
                                   {static_cast<float>(s) / static_cast<float>(segments),
                                    static_cast<float>(r) / static_cast<float>(rings)}});
        }
    }
    uint32_t row = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            // b is the vertex right below a, one row of segments + 1 entries further on.
            uint32_t a = r * row + s, b = a + row;
            for (uint32_t i : {a, b, a + 1, a + 1, b, b + 1})
                m->indices.push_back(i);
        }
    m->FixWinding();
    m->SetName("Sphere");
    return m;
}

} // namespace engine
