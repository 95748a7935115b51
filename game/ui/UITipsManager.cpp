/*
 * Makes a tip by cloning the template's node under the same parent and initialising the clone's
 * Tips, so the template itself stays unused for the next call.
 */
#include "game/ui/UITipsManager.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"

TRAYFALL_COMPONENT(UITipsManager) {
    type.Field("tipTemplate", &UITipsManager::tipTemplate);
}

Tips* UITipsManager::Show(const std::string& str) {
    Tips* tip = tipTemplate.Get();
    if (!tip) {
        engine::Log::Error("UITipsManager::Show(): the scene has no tip template; \"" + str + "\" is not shown");
        return nullptr;
    }
    engine::Node& original = tip->GetNode();
    engine::Node* copy = engine::Prefab::Clone(original, original.Parent());
    // The template was found through its Tips, so the clone of its node has one too.
    Tips* shown = copy->GetComponent<Tips>();
    shown->Init(str);
    return shown;
}
