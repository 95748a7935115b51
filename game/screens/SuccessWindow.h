// The won level's popup, opened by the controller's level pass with the level's stars: it banks
// them toward the next star chest, shows the pot and the next reward, flies the stars into the
// star-chest bar, opens the star chest or the pot when they are due, and offers home and the next
// level (whose start spends energy through the server unless the account's mode says otherwise).
#pragma once

#include "game/screens/ScreenKit.h"
#include "game/ui/UIBaseWindow.h"

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class Button;
class Node;
class Slider;
class Text;
class Transform;
} // namespace engine
class LocalizationText;

class SuccessWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr const char* Name = "SuccessWindow";
    // At most this many stars fly into the bar, however many were won.
    static constexpr int MaxFlyingStars = 10;
    // The pot's bar ends here (a pass adds 100 up to it).
    static constexpr int PotCapacity = 1500;
    // From this many coins on the pot can be opened.
    static constexpr int PotOpenCoins = 1000;

    // ---- set in the window's asset ----
    engine::Ref<engine::Button> btnHome, btnNext;
    engine::Ref<engine::Node> gaButton;
    engine::Ref<LocalizationText> txtLevel;
    engine::Ref<engine::Text> txtStarCount;
    engine::Ref<engine::Slider> potSlider;
    engine::Ref<engine::Text> txtPotProgress;
    engine::Ref<engine::Slider> starSlider; // its parent is the whole star-chest bar
    engine::Ref<engine::Text> txtStarProgress;
    engine::Ref<engine::Transform> trStarFrom, trStarMiddle, trStarTo;
    engine::Ref<engine::Node> gaStar;
    engine::Ref<engine::Text> txtCashCount;
    engine::Ref<engine::Node> cashEffect, gaDiamond;
    engine::Ref<LocalizationText> txtNextCash, txtNextLevel;
    engine::Ref<engine::Node> gaGuideHome;
    engine::Ref<engine::Transform> trFlyStrength, trStrengthTo;

    // ---- run time ----
    int32_t starCount = 0;
    ScreenKit::FlyingStars startEffects;

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnHome.Get(); }
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter,
              UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) override;
    void ShowComplete() override;

    void OnClickHome();
    void OnClickNext();

private:
    engine::Routine StarFlyCo();
    void PlayStarAnimation(bool isEnded);
    // After the last star: the star chest when enough stars are banked, else the pot when it is full enough.
    void CheckChest();
    void RefreshNextReward();
    // The energy icon flies to its target; then the next level starts.
    void FlyStrengthAndStart();
    void StartNextLevel();
};
