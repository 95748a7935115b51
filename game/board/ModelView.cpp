/*
 * Loads a model by name and instantiates it under a node, either directly through Show or once per
 * component from Awake.
 */
#include "game/board/ModelView.h"

#include "game/foundation/Dbg.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"

engine::Node* ModelView::Show(engine::Node& node, const std::string& modelName, const std::string& who,
                              bool castShadows) {
    auto model = engine::Resources::Load<engine::Model>(modelName);
    if (!model) {
        Dbg::LogError(who + ": model \"" + modelName + "\" not found");
        return nullptr;
    }
    engine::Node* root = model->Instantiate(&node);
    // Shadows are switched off on the renderers of this new instance, children included.
    if (!castShadows)
        for (engine::MeshRenderer* r : root->GetComponentsInChildren<engine::MeshRenderer>(true))
            r->castShadows = false;
    return root;
}

void ModelView::Awake() {
    if (shown_ || modelName.empty())
        return;
    // Set before Show, so a model that is not found is logged once and not tried again.
    shown_ = true;
    Show(GetNode(), modelName, "ModelView", castShadows);
}

TRAYFALL_COMPONENT(ModelView) {
    type.Field("modelName", &ModelView::modelName).Field("castShadows", &ModelView::castShadows);
}
