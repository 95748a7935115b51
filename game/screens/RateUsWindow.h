// The rating popup, offered once per installation: on level 8, once the bag has dropped, while the
// level goes on under it. Full marks open the store page of the build record through the host;
// a lower rating is sent nowhere.
#pragma once

#include "game/persistence/PrefsData.h"
#include "game/ui/UIBaseWindow.h"

#include "engine/anim/AssetRef.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"

#include <vector>

namespace engine {
class Button;
class Node;
} // namespace engine

class RateUsWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr const char* Name = "RateUsWindow";
    // "IsRated": the window has been shown (set when it first starts).
    static BoolData IsRated;

    std::vector<engine::Ref<engine::Button>> btnStars;     // in order
    engine::AssetRef<engine::Sprite> selectSp, unSelectSp; // the lit and the unlit star
    std::vector<engine::Ref<engine::Node>> selectParts;    // shown once a star has been chosen
    engine::Ref<engine::Button> btnSubmit, btnClose, btnNo;
    int32_t selectStartCount = 0;

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    void OnClickStar(int showCount);
    void RefreshStarDisplay();
    void OnClickSubmit();
    void OnClickClose();
};
