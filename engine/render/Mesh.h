// Triangle geometry in the engine's space (x right, y up, z forward). Front faces wind so that
// the cross product (b - a) x (c - a) points into the surface; models from glTF are converted on
// load. A mesh may hold several sub-meshes (index ranges), each drawn with its own material.
#pragma once

#include "engine/core/Math.h"
#include "engine/io/Resources.h"
#include "engine/render/GpuHandle.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

class Mesh : public Asset {
public:
    Mesh() = default;
    ~Mesh() override;

    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<SubMesh> subMeshes; // empty: one sub-mesh of all indices

    // After editing the arrays: recomputes the bounds and asks for a new upload.
    void MarkChanged();
    // Smooth normals from the triangles.
    void RecalculateNormals();
    // Turns every triangle whose winding disagrees with its vertex normals.
    void FixWinding();

    Vector3 BoundsMin() const { return boundsMin_; }
    Vector3 BoundsMax() const { return boundsMax_; }
    size_t SubMeshCount() const { return subMeshes.empty() ? 1 : subMeshes.size(); }
    SubMesh GetSubMesh(size_t i) const;
    uint64_t Version() const { return version_; }
    GpuHandle& Gpu() const { return gpu_; }

    // Built-in shapes: a cube of edge `size`; a plane of `size` x `size` in x-z facing +y (10 x 10
    // by default, so a scale of 0.1 per unit sizes it); a quad of 1 x 1 in x-y facing -z; a sphere.
    static std::shared_ptr<Mesh> Cube(float size = 1.0f);
    static std::shared_ptr<Mesh> Plane(float size = 10.0f);
    static std::shared_ptr<Mesh> Quad();
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24);

private:
    Vector3 boundsMin_{};
    Vector3 boundsMax_{};
    uint64_t version_ = 1;
    mutable GpuHandle gpu_;
};

} // namespace engine
