// The home screen between levels: the level to play next, the coins, red dots on the wheel, pot and
// task buttons, the energy display, and the buttons that open the other windows. Its start button
// asks the server to spend one energy (unless the account's mode flag says levels are free), flies
// the energy icon to the button and starts the level; without energy it opens the video shop. Coming
// home after a won level (a star count above 0 as the window parameter) plays the level-up
// animation, whose event shows the new level number.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/localization/LocalizationText.h"
#include "game/ui/UIBaseWindow.h"

#include <string>
#include <vector>

class MainWindow : public UIFrameWork::UIBaseWindow {
public:
    engine::Ref<engine::Button> btnStart;
    engine::Ref<engine::Button> btnSetting, btnCoin, btnShop, btnPaypel, btnWheel, btnPot, btnTask, btnGuideTask,
        btnAddStrength;
    engine::Ref<engine::Animator> btnStartAni; // enabled while the start button should animate
    engine::Ref<LocalizationText> txtLevel;    // the level caption; suffix " " + the level
    engine::Ref<engine::Text> txtCoin;
    engine::Ref<engine::Node> gaWheelPoint, gaPotPoint, gaTaskPoint; // red dots
    std::vector<engine::Ref<engine::ParticleSystem>> levelUpParticles;
    engine::Ref<engine::Node> guideCash, guideTask; // guides to the wallet and the task button
    engine::Ref<engine::Node> trStrengthTo;         // where the energy icon flies when a level starts

    // The level at which the task guide shows, until the task button has been pressed there.
    static constexpr int TaskGuideLevel = 6;
    // Pot coins from which the pot button carries its red dot.
    static constexpr int PotPointCoins = 1000;

    std::string TypeName() const override { return "MainWindow"; }

    void Start() override;
    // With an int parameter above 0 (the stars of the level just won) plays the level-up animation;
    // otherwise shows the current level at once.
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowParameter, UIFrameWork::WindowHideAction hideAction,
              const std::string& showTrigger) override;
    void Update() override;

    void OnClickSetting();
    void OnClickCoin();
    void OnClickShop();
    void OnClickPaypel();
    void OnClickStart();
    void OnClickWheel();
    void OnClickPot();
    void OnClickTask();
    void OnClickAddStrength();

    // Sets the trigger "levelUp"; the animation runs PlayLeveUpEffect at its moment of change.
    void PlayLevelUpAnimation();
    // Run by the level-up animation: the new level in the caption, the particles, the start button's
    // animation.
    void PlayLeveUpEffect();
    void OnPlayLevelUpAnimationEnded() {}
    // The energy icon has reached the start button: the level starts.
    void OnFlyEnded();

    // The red dots' rules.
    static bool PotPointShown();
    static bool TaskPointShown();
    static bool WheelPointShown();

private:
    void ShowLevel();
    void SetStartAnimation(bool on);
    // Traces `analyticsEvent`, then opens the window.
    void Open(const char* windowName, const char* analyticsEvent);
};
