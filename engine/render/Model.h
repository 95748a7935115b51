// A 3D model from a glTF 2.0 file (.glb or .gltf): its node tree, meshes, materials (base colour
// factor and texture) and textures. A file is read once and shared; every Instantiate builds a new
// node tree with MeshRenderers that share the meshes and textures but own copies of the materials.
//
// glTF's right-handed space enters the engine's left-handed one mirrored along x (the asset's
// front, +z, stays +z, and its up stays +y).
#pragma once

#include "engine/core/Math.h"
#include "engine/io/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;

class Model : public Asset {
public:
    struct Part {
        std::string name;
        int parent = -1; // index into parts, parents come first
        Vector3 position;
        Quaternion rotation;
        Vector3 scale{1, 1, 1};
        int mesh = -1; // index into meshes
    };

    std::vector<Part> parts;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::vector<int>> meshMaterials; // per mesh, a material index per sub-mesh (-1: default)
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<std::shared_ptr<Texture>> textures;

    // Reads a file once; later calls with the same file return the same model. Null on failure
    // (logged, and `error` when given says why).
    static std::shared_ptr<Model> Load(const std::filesystem::path& file, std::string* error = nullptr);
    // Parses glTF bytes (binary .glb when they start with "glTF", JSON otherwise); external
    // buffers and images of a JSON file are looked up beside `baseDir`.
    static std::shared_ptr<Model> Parse(const std::string& bytes, const std::filesystem::path& baseDir,
                                        std::string* error = nullptr);
    static void ClearCache();

    // A new node tree under `parent` (scene root when null); its root is named after the model.
    Node* Instantiate(Node* parent = nullptr) const;
};

} // namespace engine
