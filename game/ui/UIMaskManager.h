// The popup mask (kept directly under the topmost popup, coloured by that popup's lucency) and
// the touch mask (a full-screen node that swallows touches while windows animate).
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "game/foundation/Singletons.h"
#include "game/ui/UIDefine.h"

namespace UIFrameWork {

class UIMaskManager : public SingletonComponent<UIMaskManager> {
public:
    engine::Ref<engine::Node> touchMask;
    engine::Ref<engine::Image> imgPopupMask;
    engine::Ref<engine::Node> popupMaskTr;
    bool CanChangMaskColor = true;
    int32_t touchMaskCount = 0;

    std::string TypeName() const override { return "UIMaskManager"; }

    void ShowTouchMask();
    void HideTouchMask();
    void AddTouchCount() { ++touchMaskCount; }
    void SubTouchCount() { --touchMaskCount; }
    void ShowPopupMask(UIFrameWork::LucencyType lucencyType);
    void HidePopupMask(bool hasPopupWindow, UIFrameWork::LucencyType lucencyType);
    void RefreshLucency(UIFrameWork::LucencyType lucencyType);
};

} // namespace UIFrameWork
