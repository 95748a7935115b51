// Short tips over every screen ("not enough coins"): each Show copies the scene's inactive tip
// template beside it and starts the copy with a text key.
#pragma once

#include "engine/core/Object.h"
#include "game/foundation/Singletons.h"
#include "game/ui/Tips.h"

#include <string>

class UITipsManager : public SingletonComponent<UITipsManager> {
public:
    engine::Ref<Tips> tipTemplate; // inactive, placed in the scene

    std::string TypeName() const override { return "UITipsManager"; }

    // A new tip showing `str` (a text key); none when the scene has no template (logged).
    Tips* Show(const std::string& str);
};
