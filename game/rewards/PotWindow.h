// The coin pot: passed levels drop coins in (up to 1500); from 1000 coins on each rewarded video
// earns a key, and the third key opens the pot and moves all its coins to the player's.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/UIBaseWindow.h"

#include <vector>

class LocalizationText;

class PotWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr int KeysToOpen = 3;
    static constexpr int VideosFrom = 1000; // coins in the pot before keys can be earned

    engine::Ref<engine::Button> btnClose, btnWatchVideo;
    engine::Ref<engine::Text> txtWatchCount;                 // keys held, "{0}/3"
    engine::Ref<LocalizationText> txtWatchVideoCount;        // videos still needed, in its suffix
    std::vector<engine::Ref<engine::Node>> keys;             // the key icons at rest
    engine::Ref<engine::Slider> coinSlider;
    engine::Ref<engine::Text> txtCoinCount;
    engine::Ref<engine::Node> boxClosed, boxOpend, boxClosedMask;
    engine::AssetRef<engine::Sprite> spWatchVideoEnable, spWatchVideoDisable;
    engine::Ref<engine::Transform> trKeyOrigin, trFlyKey;
    std::vector<engine::Ref<engine::Transform>> keyPositions; // where the first, second, third key lands

    std::string TypeName() const override { return "PotWindow"; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter, UIFrameWork::WindowHideAction hideAction,
              const std::string& showTrigger) override;
    void RefreshDisplay() override;

    void OnClickWatchVideo();
    void WatchVideoCallback();
    void AddKey();
    void PlayOpenBoxAnimation();
    void OnClickClose();
    // A key is on its way (between a video's reward and the key at rest).
    bool IsAddingKey() const { return addingKeys_ > 0; }

private:
    void KeyLanded();
    int addingKeys_ = 0;
};
