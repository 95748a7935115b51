#include "game/board/ModelView.h"

#include "game/foundation/Dbg.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"
#include "engine/render/Model.h"

bool ModelView::Show(engine::Node& node, const std::string& modelName, const std::string& who) {
    auto model = engine::Resources::Load<engine::Model>(modelName);
    if (!model) {
        Dbg::LogError(who + ": model \"" + modelName + "\" not found");
        return false;
    }
    model->Instantiate(&node);
    return true;
}

void ModelView::Awake() {
    if (shown_ || modelName.empty())
        return;
    shown_ = true;
    Show(GetNode(), modelName, "ModelView");
}

TRAYFALL_COMPONENT(ModelView) {
    type.Field("modelName", &ModelView::modelName);
}
