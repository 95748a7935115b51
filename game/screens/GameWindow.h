// The in-game screen, shown over the board while a level is played: the level timer and the
// freeze, the level number, the star counter and the counts of the two props, the pause, Remind and
// Freeze buttons with their first-use guides, a star flying from the tray to the counter for every
// removed triple, and, once the last triple is gone, the time left turned into extra stars before
// the controller's level pass.
//
// The pass waits for every star: `leftStarCount` counts the removal stars in flight and
// `isTimeAddStarEnd` says the last time star has landed; whichever lands last passes the level.
#pragma once

#include "game/board/IBoardScreen.h"
#include "game/persistence/PrefsData.h"
#include "game/rewards/RewardInfo.h"
#include "game/screens/ScreenKit.h"
#include "game/ui/UIBaseWindow.h"

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <functional>
#include <list>
#include <utility>
#include <vector>

namespace engine {
class AudioSource;
class Button;
class Image;
class Node;
class ParticleSystem;
class Slider;
class Text;
class Transform;
} // namespace engine
class LocalizationText;

class GameWindow : public UIFrameWork::UIBaseWindow, public IBoardScreen {
public:
    static constexpr const char* Name = "GameWindow";
    // The win's time bonus counts at most this much time left, one star per started 20 s.
    static constexpr float MaxBonusTime = 200;
    static constexpr float SecondsPerTimeStar = 20;
    // Seconds a freeze adds.
    static constexpr float FreezeSeconds = 10;

    // ---- set in the window's asset ----
    engine::Ref<engine::Button> btnPause, btnRemind, btnFreeze;
    engine::Ref<engine::Button> btnGuideRemind, btnGuideFreeze;
    engine::Ref<engine::Node> gaGuideRemind, gaGuideFreeze;
    engine::Ref<LocalizationText> txtLevel;
    engine::Ref<engine::Text> txtStarCount;
    engine::Ref<engine::Text> txtLeftTime;
    engine::Ref<engine::Slider> sliderLeftTime;
    engine::Ref<engine::Node> gaTime;
    engine::Ref<engine::Text> txtRemindCount, txtFreezeCount;
    engine::Ref<engine::Node> gaRemindUnlockPart, gaRemindLockPart, gaFreezeUnlockPart, gaFreezeLockPart;
    engine::Ref<engine::Image> imgFreeze;
    engine::Ref<engine::Text> txtFreezeTime;
    engine::Ref<engine::Node> snowEffect;
    engine::Ref<engine::Node> gaStar;                      // template of the flying star
    std::vector<engine::Ref<engine::Transform>> trResults; // one anchor per tray slot
    engine::Ref<engine::Transform> trStatTarget;           // the star counter
    engine::Ref<engine::Transform> trTime, trTimeCenter;   // start and control point of time stars
    std::vector<engine::Ref<engine::ParticleSystem>> starParticles;
    float starDelayInterval = 0.3f;
    float starFlyFromResultInterval = 0.4f;
    float starFlyFromTimeInterval = 0.3f;
    float countDownInterval = 0.3f;

    // ---- run time ----
    float countDownTime = 0;
    float freezeTime = 0;
    bool isGameSuccess = false;
    bool isUnfreeze = false;
    bool ifFadeOutUnfreeze = false;
    bool isTimeAddStarEnd = false;
    int32_t leftStarCount = 0;
    ScreenKit::FlyingStars startEffects; // every star now flying

    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Normal; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter,
              UIFrameWork::WindowHideAction hideAction, const std::string& showTrigger) override;
    void Hide(const std::string& hideTrigger, bool invokeHideAction) override;
    using UIBaseWindow::Hide;
    void OnWindowShow(UIFrameWork::UIIBaseWindow* basewindow) override;
    void OnWindowHide(UIFrameWork::UIIBaseWindow* basewindow) override;

    // IBoardScreen: a star from tray slot `index` to the counter; the win sequence.
    void PlayRemoveItemAnimation(int index, std::function<void()> onPlayEnded) override;
    void PlayGameSuccessAnimation() override;
    // Run by the board when the bag has dropped the level's items: the first-use guides, the rating.
    void OnBagDropOut();

    void OnClickPause();
    // What the pause button does after its analytics event: the level stands still under the
    // pause window.
    void Pause();
    // A level in play that a pause may stop: shown, in state Gaming and not yet won.
    bool CanPause() const;
    // The back key and a focus loss pause a level in play, as the pause button would.
    void PauseIfPlaying();
    void BackWithoutPopup() override { PauseIfPlaying(); }
    void OnClickRemind();
    void OnClickFreeze();

    void CheckPassLevel();
    void PassLevel();

    void RefreshTimeDisplay();
    void RefreshPropDisplay();

private:
    engine::Routine PlayRemoveItemAnimationCo(int index, std::function<void()> onPlayEnded);
    engine::Routine TimeAddStarCo();
    engine::Routine PassLevelAfter(float seconds);
    void PlayTimeAddStarAnimation(bool isEnded);
    void OnRemoveItemAnimationEnded(engine::Node* star);
    // Every star in the air has its landing waiting here: it runs once, when the star arrives, or at
    // once when the screen is hidden (a time-out or a full tray ends the level while stars still
    // grow or fly), so that no star the player earned is lost with its CollectionCount.
    void AwaitLanding(const engine::Ref<engine::Node>& star, std::function<void()> landing);
    void Land(engine::Node* star);
    void LandEveryStar();
    // Flies `star` from where it is through `center` to the counter, growing to 1 over `growSeconds`.
    void FlyStar(engine::Node& star, engine::Vector3 center, float growSeconds);
    void CountDownFreeze(float deltaTime);
    void CountDownLevel(float deltaTime);
    // The ice look fades in; the looped freeze sound starts quietly and swells.
    void StartFreezeLook();
    void FadeFreezeLook(float alpha, float duration);
    // The prop's first-use guide ends (and the level goes on) when the prop is first pressed.
    void FinishGuide(engine::Node* guide, BoolData& guided);
    // With none of the prop left the shop opens, the level paused; true then.
    bool OpenShopWhenNoneLeft(IntData& count, PropType prop);
    // The prop's last one was just used: the video shop offers one more.
    void OfferVideoWhenLastUsed(IntData& count, PropType prop);
    engine::AudioSource* PlayingFreezeSound() const;

    std::list<std::pair<engine::Ref<engine::Node>, std::function<void()>>> landings_;
    float levelTime_ = 0; // the level's full time, for the timer bar
    int focusListener_ = 0;
    int level_ = 0;       // the level shown
};
