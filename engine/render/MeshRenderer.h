// Draws a mesh with one material per sub-mesh. The renderer of an instantiated model owns its
// material copies, so setting "_OutlineFactor" on one item leaves the others alone.
#pragma once

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <memory>
#include <vector>

namespace engine {

class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;
    bool castShadows = true;
    bool receiveShadows = true;

    // The first material (made on demand so callers can always set properties).
    Material& GetMaterial();
    std::vector<std::shared_ptr<Material>>& Materials() { return materials; }
    // Sets the float on every material of this renderer.
    void SetFloatOnAll(std::string_view name, float value);
};

} // namespace engine
