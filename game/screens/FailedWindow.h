// The lost level's popup, opened when a level is lost for good (no revive left, or a revive
// declined): it counts the failure for analytics, shows how far the next reward is, and offers a
// restart of the same level and the way home.
#pragma once

#include "game/ui/UIBaseWindow.h"

#include "engine/core/Object.h"

namespace engine {
class Button;
class Node;
} // namespace engine
class LocalizationText;

class FailedWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr const char* Name = "FailedWindow";
    // Failures are counted (and reported) for the first levels only.
    static constexpr int CountedLevels = 20;

    engine::Ref<engine::Button> btnRestart, btnHome;
    engine::Ref<engine::Node> gaButton;
    engine::Ref<LocalizationText> txtNextCash, txtNextLevel;

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnHome.Get(); }
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter,
              UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) override;
    void ShowComplete() override;

    void OnClickRestart();
    void OnClickHome();

private:
    void CountFailure(int level);
    void RefreshNextReward();
};
