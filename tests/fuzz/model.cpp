// The glTF loader's checks. The input is a model file (.glb, or .gltf JSON); external files are
// looked for in an empty folder, so only what the bytes embed is read.
//
// Promises checked: a file loads or is refused with a reason; a loaded model is one the renderer
// and Instantiate may trust without checking again (parents before children, every index in
// range, every texture's pixels present), and Instantiate builds it.
#include "tests/fuzz/FuzzSupport.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Model.h"

#include <filesystem>
#include <unistd.h>

namespace {

using engine::Model;

const std::filesystem::path& EmptyFolder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("trayfall-fuzz-model-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void CheckModel(const Model& m) {
    FUZZ_CHECK(m.meshMaterials.size() == m.meshes.size(), "a material list per mesh");
    for (size_t i = 0; i < m.parts.size(); ++i) {
        const auto& p = m.parts[i];
        FUZZ_CHECK(p.parent >= -1 && p.parent < static_cast<int>(i), "part " + std::to_string(i) + " before its parent");
        FUZZ_CHECK(p.mesh >= -1 && p.mesh < static_cast<int>(m.meshes.size()), "part mesh out of range");
    }
    for (size_t i = 0; i < m.meshes.size(); ++i) {
        const auto& mesh = *m.meshes[i];
        for (uint32_t index : mesh.indices)
            FUZZ_CHECK(index < mesh.vertices.size(), "mesh " + std::to_string(i) + ": index past its vertices");
        FUZZ_CHECK(mesh.indices.size() % 3 == 0, "mesh " + std::to_string(i) + ": not whole triangles");
        for (const auto& sub : mesh.subMeshes)
            FUZZ_CHECK(static_cast<size_t>(sub.indexStart) + sub.indexCount <= mesh.indices.size(),
                       "mesh " + std::to_string(i) + ": sub-mesh past its indices");
        FUZZ_CHECK(m.meshMaterials[i].size() == mesh.subMeshes.size(), "a material per sub-mesh");
        for (int mat : m.meshMaterials[i])
            FUZZ_CHECK(mat >= -1 && mat < static_cast<int>(m.materials.size()), "material index out of range");
    }
    for (const auto& t : m.textures)
        if (t)
            FUZZ_CHECK(t->Width() > 0 && t->Height() > 0, "an empty texture");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    EmptyFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto model = Model::Parse(std::string(fuzz::Text(data, size)), EmptyFolder(), &error);
    if (!model) {
        FUZZ_CHECK(!error.empty(), "refused without a reason");
        return 0;
    }
    CheckModel(*model);
    engine::Runtime runtime;
    engine::Node* root = model->Instantiate();
    FUZZ_CHECK(root && root->GetTransform().ChildCount() <= model->parts.size(), "Instantiate built too much");
    return 0;
}
