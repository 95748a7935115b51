/*
 * Drives the in-level screen: the level clock, the hint and freeze props, the pause, and the stars
 * that fly to the counter. Update runs either the freeze or the level clock, and only while the
 * controller's state is Gaming, so the guides, the pause and the shops stop the clock by changing
 * that state. Each star registers a landing in landings_, which runs once, either when its flight
 * ends or when LandEveryStar cuts it short. A won level passes when leftStarCount is back to 0 and
 * isTimeAddStarEnd is set; whichever landing or check meets both conditions last calls PassLevel.
 * The tutorial level passes after a fixed wait instead.
 */
#include "game/screens/GameWindow.h"

#include "game/board/ItemManager.h"
#include "game/board/UIInput.h"
#include "game/flow/GameController.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ExtensionsText.h"
#include "game/foundation/SoundController.h"
#include "game/localization/LocalizationText.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/RewardInfo.h"
#include "game/screens/RateUsWindow.h"
#include "game/screens/ScreenKit.h"
#include "game/tables/GameData.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"

#include "engine/anim/ParticleSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTweens.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <string>

using ScreenKit::SetActive;
using ScreenKit::SetText;
using UIFrameWork::UIManager;
using UIFrameWork::WindowParameter;

namespace {
// The freeze sound starts this quietly and swells to full volume; it fades back to it at the end.
constexpr float FreezeQuietVolume = 0.2f;
// Used for the sound's swell and its fade, and for the fade-in of the ice look.
constexpr float FreezeFadeSeconds = 0.2f;
// The last seconds of a freeze in which the ice look fades out.
constexpr float UnfreezeSeconds = 0.2f;
// The last whole seconds of the countdown tick.
constexpr int TickFromSecond = 5;
// Level 1 is the tutorial: no timer, and its pass follows the last star's landing.
constexpr int TutorialLevel = 1;

// Both are white and differ in alpha alone, so a tween between them changes only the transparency.
const engine::Color Clear{1, 1, 1, 0};
const engine::Color Opaque{1, 1, 1, 1};

// "+" invites the player to get more when none is left.
std::string PropCountText(int count) {
    return count > 0 ? std::to_string(count) : "+";
}
} // namespace

// ---- life of the window ----------------------------------------------------------------------

void GameWindow::Start() {
    // The guide's buttons share the handlers of the normal ones; FinishGuide inside the handler
    // closes the guide when it is still open.
    ButtonExtension::AddListener(btnPause.Get(), [this] { OnClickPause(); });
    ButtonExtension::AddListener(btnRemind.Get(), [this] { OnClickRemind(); });
    ButtonExtension::AddListener(btnGuideRemind.Get(), [this] { OnClickRemind(); });
    ButtonExtension::AddListener(btnFreeze.Get(), [this] { OnClickFreeze(); });
    ButtonExtension::AddListener(btnGuideFreeze.Get(), [this] { OnClickFreeze(); });
    // The hook and the focus listener below can be called after the window is destroyed, so each
    // tests this reference first.
    engine::Ref<GameWindow> self(this);
    ItemManager::OnBagDropOut = [self] {
        if (self)
            self->OnBagDropOut();
    };
    // A player who turns away from the game mid-level finds it paused on coming back.
    focusListener_ = GetNode().GetRuntime().AddFocusListener([self](bool focused) {
        if (!focused && self)
            self->PauseIfPlaying();
    });
}

void GameWindow::OnDestroy() {
    // Empty when Start never ran, and then there is nothing to remove.
    if (focusListener_)
        GetNode().GetRuntime().RemoveFocusListener(focusListener_);
    UIBaseWindow::OnDestroy();
}

// Prepares the screen for the player's current level. A parameter carries the seconds on the clock
// and also resets the freeze; without one, countDownTime, freezeTime and the ice look stay as they
// were. The parameter is read before it is moved into the base call.
void GameWindow::Show(std::shared_ptr<WindowParameter> parameter, UIFrameWork::WindowHideAction hideAction,
                      const std::string& showTrigger) {
    level_ = PlayerData::CurLevel().Value();
    SetActive(gaTime.Get(), level_ != TutorialLevel);
    if (txtLevel)
        txtLevel->SetSuffix(" " + std::to_string(level_));
    SetText(txtStarCount.Get(), "0");
    isGameSuccess = false;
    try {
        levelTime_ = GameData::LevelTime(level_);
    } catch (const std::exception&) {
        levelTime_ = 0; // the controller refuses to start such a level; the bar then stays empty
    }
    if (parameter) {
        countDownTime = parameter->FloatValue();
        freezeTime = 0;
        // A fade still running from the last level would bring the ice back.
        if (imgFreeze) {
            engine::Tweens::Kill(imgFreeze.Get());
            imgFreeze->color = Clear;
        }
        if (txtFreezeTime) {
            engine::Tweens::Kill(txtFreezeTime.Get());
            txtFreezeTime->color = Clear;
        }
        SetActive(snowEffect.Get(), false);
        isUnfreeze = false;
        ifFadeOutUnfreeze = false;
    }
    RefreshTimeDisplay();
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    // Stars left from before are landed first, because each landing changes leftStarCount and
    // reports its star to startEffects. Resetting the count or clearing the effects earlier would
    // let those landings disturb the new level's state.
    LandEveryStar();
    isTimeAddStarEnd = false;
    leftStarCount = 0;
    startEffects.Clear();
}

void GameWindow::Hide(const std::string& hideTrigger, bool invokeHideAction) {
    // The hide stops the routines that would fly the stars still growing at their slots.
    LandEveryStar();
    UIBaseWindow::Hide(hideTrigger, invokeHideAction);
    // The volume tween is killed before the source is stopped, so no fade keeps working on a
    // stopped sound.
    if (engine::AudioSource* sound = PlayingFreezeSound()) {
        engine::Tweens::Kill(sound);
        SoundController::Instance()->StopAudioSource(sound);
    }
}

void GameWindow::OnWindowShow(UIFrameWork::UIIBaseWindow* basewindow) {
    UIBaseWindow::OnWindowShow(basewindow);
    if (basewindow->WindowType() == UIFrameWork::WindowType::Popup)
        GameController::Instance()->isGameWindowCover = true;
}

// Popups can be stacked, so the cover flag falls only when none is shown any more, not with the
// first one that hides.
void GameWindow::OnWindowHide(UIFrameWork::UIIBaseWindow* basewindow) {
    UIBaseWindow::OnWindowHide(basewindow);
    if (basewindow->WindowType() == UIFrameWork::WindowType::Popup && UIManager::Instance()->ShowedPopupCount() <= 0)
        GameController::Instance()->isGameWindowCover = false;
}

// ---- every frame: the timer and the props ----------------------------------------------------

void GameWindow::Update() {
    GameController* gc = GameController::Instance();
    ItemManager* board = gc->itemManager.Get();
    bool dropping = board && board->isDropping;
    if (gc->State == GameState::Gaming && !isGameSuccess && level_ != TutorialLevel && !dropping) {
        float deltaTime = engine::Time::DeltaTime();
        if (freezeTime > 0)
            CountDownFreeze(deltaTime);
        else
            CountDownLevel(deltaTime);
    }
    RefreshPropDisplay();
}

// Spends the frame on the freeze instead of the level clock. A frame that overshoots the end is
// not carried over: 0.01 s left and a 0.02 s frame give 0, and the level clock moves again from
// the next frame. The label drops fractions, so 5.9 shows as 5.
void GameWindow::CountDownFreeze(float deltaTime) {
    freezeTime -= deltaTime;
    SetText(txtFreezeTime.Get(), std::to_string(static_cast<int>(freezeTime)));
    // isUnfreeze lets the closing fade start once per freeze; OnClickFreeze clears it when time is
    // added. The fade lasts only as long as the freeze has left, such as 0.15 s, and the max keeps
    // a long frame that jumped past zero from giving a negative duration.
    if (freezeTime <= UnfreezeSeconds && !isUnfreeze) {
        isUnfreeze = true;
        FadeFreezeLook(0, std::max(freezeTime, 0.0f));
        engine::AudioSource* sound = PlayingFreezeSound();
        // Tells OnClickFreeze that the ice is on its way out, so a press now must bring it back.
        // The end of the sound's fade clears it.
        ifFadeOutUnfreeze = true;
        if (sound && sound->IsPlaying()) {
            engine::Ref<GameWindow> self(this);
            engine::Tweens::Volume(*sound, FreezeQuietVolume, FreezeFadeSeconds).OnComplete([self, sound] {
                SoundController::Instance()->StopAudioSource(sound);
                if (self)
                    self->ifFadeOutUnfreeze = false;
            });
        }
    }
    if (freezeTime <= 0) {
        freezeTime = 0;
        SetText(txtFreezeTime.Get(), "");
    }
}

void GameWindow::CountDownLevel(float deltaTime) {
    float before = countDownTime;
    countDownTime -= deltaTime;
    int second = static_cast<int>(countDownTime);
    // Ticks when the whole second changes. Going from 6.01 to 5.99 turns 6 into 5 and gives the
    // first tick; 1.01 to 0.99 gives the last. A step from 0.01 to -0.01 truncates to 0 on both
    // sides and stays silent.
    if (second <= TickFromSecond && second != static_cast<int>(before))
        SoundController::Instance()->PlaySound(SoundType::CountDown, false, 1);
    if (countDownTime <= 0) {
        // Clamped before the display is refreshed, so neither the text nor the bar sees a negative
        // time. While the board is empty, the following frames come back here and hold the clock
        // at zero until the win.
        countDownTime = 0;
        RefreshTimeDisplay();
        // With no item left on the board, all that is left are triples closing in the tray: the level
        // is won in a moment, and a time-out now would leave that win to a screen already gone.
        ItemManager* board = GameController::Instance()->itemManager.Get();
        if (board && board->items.empty())
            return;
        GameController::Instance()->TimeOut();
        return;
    }
    RefreshTimeDisplay();
}

// Shows the time as text and as a share of the level's full time: 45 s left of 180 fills a quarter
// of the bar. A levelTime_ of 0 gives an empty bar instead of a division by zero. The value is set
// without notifying, so the slider's change listeners do not take it for player input.
void GameWindow::RefreshTimeDisplay() {
    SetText(txtLeftTime.Get(), Extensions::ToShortTimeString(countDownTime));
    if (engine::Slider* slider = sliderLeftTime.Get())
        slider->SetValueWithoutNotify(levelTime_ > 0 ? countDownTime / levelTime_ : 0.0f);
}

// Hints unlock from level 2 and freezes from level 3, the same levels at which OnBagDropOut opens
// their guides. The flags are stored and nothing here takes them back, so an unlocked prop stays
// unlocked.
void GameWindow::RefreshPropDisplay() {
    // Written only when they change: every write is a committed store transaction.
    if (level_ > 1 && !PlayerData::IsUnlockRemind().Value())
        PlayerData::IsUnlockRemind().SetValue(true);
    if (level_ > 2 && !PlayerData::IsUnlockFreeze().Value())
        PlayerData::IsUnlockFreeze().SetValue(true);
    bool remind = PlayerData::IsUnlockRemind().Value();
    bool freeze = PlayerData::IsUnlockFreeze().Value();
    SetActive(gaRemindUnlockPart.Get(), remind);
    SetActive(gaRemindLockPart.Get(), !remind);
    SetActive(gaFreezeUnlockPart.Get(), freeze);
    SetActive(gaFreezeLockPart.Get(), !freeze);
    SetText(txtRemindCount.Get(), PropCountText(PlayerData::RemindCount().Value()));
    SetText(txtFreezeCount.Get(), PropCountText(PlayerData::FreezeCount().Value()));
}

// ---- buttons ---------------------------------------------------------------------------------

void GameWindow::OnClickPause() {
    AnalysisController::TraceEvent("click_pause", "");
    Pause();
}

// Stops the level twice over: the zero time scale halts what runs on scaled time, and the state
// keeps Update off the clocks and makes CanPause refuse a second pause.
void GameWindow::Pause() {
    engine::Time::SetTimeScale(0);
    GameController::Instance()->State = GameState::Pausing;
    UIManager::Instance()->ShowWindow("PauseWindow");
}

bool GameWindow::CanPause() const {
    // Not while a guide, the shop or the pause itself holds the level, nor once the last triple is
    // gone (the win's stars fly with input off: a pause window could not be answered).
    return IsShow() && GameController::HasInstance() && GameController::Instance()->State == GameState::Gaming &&
           !isGameSuccess;
}

void GameWindow::PauseIfPlaying() {
    if (CanPause())
        Pause();
}

// Undoes the Pausing state that OnBagDropOut set when it opened the guide. Once the guide is
// marked done it does nothing, so later presses do not touch the state. The handlers call it
// first, because the shop or the video offer may set Pausing again afterwards and that must win.
void GameWindow::FinishGuide(engine::Node* guide, BoolData& guided) {
    if (guided.Value())
        return;
    SetActive(guide, false);
    guided.SetValue(true);
    GameController::Instance()->State = GameState::Gaming;
}

// Returns true when the shop took over the press, and the caller must then stop. A false result
// means at least one prop is in hand, which is what lets OnClickFreeze subtract one without going
// below zero.
bool GameWindow::OpenShopWhenNoneLeft(IntData& count, PropType prop) {
    if (count.Value() > 0)
        return false;
    // The shop resumes the game when it closes.
    engine::Time::SetTimeScale(0);
    GameController::Instance()->State = GameState::Pausing;
    UIManager::Instance()->ShowWindow("ShopWindow", WindowParameter(prop));
    return true;
}

// Offers one more of the prop right after the last one went. The level clock is held by the state
// alone here, since the time scale is not set to zero. The hide callback restores both the scale
// and the state, so play goes on however the offer ends.
void GameWindow::OfferVideoWhenLastUsed(IntData& count, PropType prop) {
    if (count.Value() != 0)
        return;
    GameController::Instance()->State = GameState::Pausing;
    UIManager::Instance()->ShowWindow("VideoShopWindow", WindowParameter(RewardInfo(prop, 1)),
                                      [](std::shared_ptr<WindowParameter>) {
                                          engine::Time::SetTimeScale(1);
                                          GameController::Instance()->State = GameState::Gaming;
                                      });
}

void GameWindow::OnClickRemind() {
    AnalysisController::TraceEvent("click_hint", "");
    FinishGuide(gaGuideRemind.Get(), PlayerData::IsGuidedRemind());
    if (OpenShopWhenNoneLeft(PlayerData::RemindCount(), PropType::Remind))
        return;
    if (ItemManager* board = GameController::Instance()->itemManager.Get())
        board->Remind(); // spends one when a hint can be given
    // A press that gave no hint leaves the count above zero, so no video is offered for it.
    OfferVideoWhenLastUsed(PlayerData::RemindCount(), PropType::Remind);
}

void GameWindow::OnClickFreeze() {
    AnalysisController::TraceEvent("click_ice", "");
    FinishGuide(gaGuideFreeze.Get(), PlayerData::IsGuidedFreeze());
    if (OpenShopWhenNoneLeft(PlayerData::FreezeCount(), PropType::Freeze))
        return;
    // Spent even while a freeze is running; the press then lengthens that freeze.
    PlayerData::FreezeCount().SetValue(PlayerData::FreezeCount().Value() - 1);
    // Taken before freezeTime grows below. With 3 s left and no fade running, the press only adds
    // time; with nothing left, snow, sound and ice all start.
    bool frozen = freezeTime >= 0.01f;
    if (!frozen)
        SetActive(snowEffect.Get(), true);
    // Remembered because the flag is cleared before the look is started. At 0.15 s left the freeze
    // still counts as running, and only this value makes the ice return.
    bool ending = ifFadeOutUnfreeze;
    if (ending) {
        // The last freeze was fading out: its fades stop and the ice comes back.
        ifFadeOutUnfreeze = false;
        if (imgFreeze)
            engine::Tweens::Kill(imgFreeze.Get());
        if (txtFreezeTime)
            engine::Tweens::Kill(txtFreezeTime.Get());
    }
    if (!frozen || ending)
        StartFreezeLook();       // once for this press, even when both hold
    freezeTime += FreezeSeconds; // freezes add up
    SetText(txtFreezeTime.Get(), std::to_string(static_cast<int>(freezeTime)));
    // Lets CountDownFreeze start its closing fade again at the new end.
    isUnfreeze = false;
    OfferVideoWhenLastUsed(PlayerData::FreezeCount(), PropType::Freeze);
}

void GameWindow::StartFreezeLook() {
    // The sound may be missing; the ice then fades in without it.
    if (engine::AudioSource* sound = SoundController::Instance()->PlaySound(SoundType::Freezen, true, 1)) {
        sound->SetVolume(FreezeQuietVolume);
        engine::Tweens::Volume(*sound, 1, FreezeFadeSeconds);
    }
    FadeFreezeLook(1, FreezeFadeSeconds);
}

// The alpha only chooses a side: above 0 fades to fully visible, anything else to invisible. A
// value such as 0.5 would not give half-transparent ice.
void GameWindow::FadeFreezeLook(float alpha, float duration) {
    engine::Color to = alpha > 0 ? Opaque : Clear;
    if (imgFreeze)
        engine::Tweens::ColorOf(*imgFreeze, to, duration);
    if (txtFreezeTime)
        engine::Tweens::ColorOf(*txtFreezeTime, to, duration);
}

// Gives null when there is no sound controller, no freeze sound or a silent one, so a caller needs
// a single test.
engine::AudioSource* GameWindow::PlayingFreezeSound() const {
    if (!SoundController::HasInstance())
        return nullptr;
    engine::AudioSource* sound = SoundController::Instance()->GetSound(SoundType::Freezen);
    return sound && sound->IsPlaying() ? sound : nullptr;
}

// ---- the board's hand-over -------------------------------------------------------------------

void GameWindow::OnBagDropOut() {
    GameController* gc = GameController::Instance();
    int level = PlayerData::CurLevel().Value();
    if (level == 2 && !PlayerData::IsGuidedRemind().Value()) {
        gc->State = GameState::Pausing;
        SetActive(gaGuideRemind.Get(), true);
    } else if (level == 3 && !PlayerData::IsGuidedFreeze().Value()) {
        gc->State = GameState::Pausing;
        SetActive(gaGuideFreeze.Get(), true);
    } else if (level == 8 && !RateUsWindow::IsRated.Value()) {
        UIManager::Instance()->ShowWindow(RateUsWindow::Name);
    }
}

void GameWindow::PlayRemoveItemAnimation(int index, std::function<void()> onPlayEnded) {
    StartRoutine(PlayRemoveItemAnimationCo(index, std::move(onPlayEnded)));
}

// Sends the star by way of the center to the counter; without a counter the target is the star's
// own position. The raw pointer only serves as the key that Land compares with its entries, so it
// is not dereferenced if the star is gone.
void GameWindow::FlyStar(engine::Node& star, engine::Vector3 center, float growSeconds) {
    engine::Vector3 to = trStatTarget ? trStatTarget->Position() : star.GetTransform().Position();
    engine::Ref<GameWindow> self(this);
    engine::Node* flying = &star;
    ScreenKit::FlyingStars::Fly(star, center, to, growSeconds, starFlyFromResultInterval).OnComplete([self, flying] {
        if (self)
            self->Land(flying);
    });
}

// Must be called before the star starts to fly, or Land would find no entry and the star would
// never be counted.
void GameWindow::AwaitLanding(const engine::Ref<engine::Node>& star, std::function<void()> landing) {
    landings_.emplace_back(star, std::move(landing));
}

void GameWindow::Land(engine::Node* star) {
    auto it = std::find_if(landings_.begin(), landings_.end(), [star](const auto& l) { return l.first.Get() == star; });
    // No entry means the star was already landed by LandEveryStar.
    if (it == landings_.end())
        return;
    // Moved out and erased before it is called: a landing can pass the level, and whatever that
    // sets off may change landings_, which would leave the iterator invalid.
    std::function<void()> landing = std::move(it->second);
    landings_.erase(it);
    landing();
}

// Takes entries from the front one at a time instead of iterating, since a landing may change the
// list. The order of registration is kept, so the last time star still lands after the ones before
// it. A star whose node is gone still has its landing run, so the counts stay right.
void GameWindow::LandEveryStar() {
    while (!landings_.empty()) {
        auto [star, landing] = std::move(landings_.front());
        landings_.pop_front();
        if (star)
            engine::Tweens::Kill(&star->GetTransform());
        landing();
    }
}

engine::Routine GameWindow::PlayRemoveItemAnimationCo(int index, std::function<void()> onPlayEnded) {
    // Counted before anything can fail or wait, so the level cannot pass while this star is on its
    // way. Every way out must take the count back: the failure branch below or the landing.
    leftStarCount += 1;
    engine::Transform* anchor = index >= 0 && static_cast<size_t>(index) < trResults.size()
                                    ? trResults[static_cast<size_t>(index)].Get()
                                    : nullptr;
    engine::Ref<engine::Node> star(anchor ? startEffects.Make(gaStar, *anchor) : nullptr);
    if (!star) {
        // Nothing to fly: the star counts as landed, so the level can still pass.
        Dbg::LogError("GameWindow::PlayRemoveItemAnimation(): no star or no anchor for tray slot " +
                      std::to_string(index));
        leftStarCount -= 1;
        if (onPlayEnded)
            onPlayEnded();
        CheckPassLevel();
        co_return;
    }
    // Registered before the first wait, so a star that is still growing can already be landed by
    // Hide or Show.
    engine::Ref<GameWindow> self(this);
    AwaitLanding(star, [self, star, onPlayEnded] {
        if (!self)
            return;
        if (onPlayEnded)
            onPlayEnded();
        // Comes after onPlayEnded because it writes starCount to the label, so a change made by
        // that callback is already shown.
        self->OnRemoveItemAnimationEnded(star.Get());
        self->leftStarCount -= 1;
        if (self->leftStarCount == 0 && self->isTimeAddStarEnd)
            self->PassLevel();
    });
    // The growth takes exactly as long as the wait below, so the star leaves at full size.
    engine::Tweens::Scale(star->GetTransform(), 2.0f, starDelayInterval);
    co_await engine::WaitForSeconds(starDelayInterval);
    if (!star)
        co_return; // landed meanwhile
    engine::Vector3 from = star->GetTransform().Position();
    // With the star at (1, 0) and the counter at (5, 8), the center lies at (5, 2).
    engine::Vector3 to = trStatTarget ? trStatTarget->Position() : from;
    // Up the screen by a quarter of the way first, then across to the counter.
    engine::Vector3 center{to.x, from.y + (to.y - from.y) / 4, to.z};
    FlyStar(*star, center, starFlyFromResultInterval);
}

// The common end of both kinds of star, from the tray and from the clock. It shows starCount as it
// stands without raising it, and adds one to the stored collection for each star landed.
void GameWindow::OnRemoveItemAnimationEnded(engine::Node* star) {
    for (auto& particles : starParticles)
        if (particles)
            particles->Play();
    SetText(txtStarCount.Get(), std::to_string(GameController::Instance()->starCount));
    if (engine::Transform* counter = trStatTarget.Get())
        ScreenKit::Punch(*counter);
    startEffects.Land(star);
    PlayerData::CollectionCount().SetValue(PlayerData::CollectionCount().Value() + 1);
}

// ---- the win ---------------------------------------------------------------------------------

void GameWindow::PlayGameSuccessAnimation() {
    Board::SetUIInput(false); // no touches until the pass
    isGameSuccess = true;
    // The tutorial has no time stars, so isTimeAddStarEnd stays false and no landing can pass the
    // level. The wait covers the star's growth and flight, plus a tenth of a second.
    if (level_ == TutorialLevel) {
        StartRoutine(PassLevelAfter(starDelayInterval + starFlyFromResultInterval + 0.1f));
        return;
    }
    StartRoutine(TimeAddStarCo());
}

engine::Routine GameWindow::PassLevelAfter(float seconds) {
    co_await engine::WaitForSeconds(seconds);
    PassLevel();
}

// Turns the remaining time, cut to MaxBonusTime, into stars, one per SecondsPerTimeStar. A started
// remainder earns a full star: if a star cost 5 s, 12 s would run through 7, 2 and 0 and give
// three stars, with the third marked as the last.
engine::Routine GameWindow::TimeAddStarCo() {
    countDownTime = std::min(countDownTime, MaxBonusTime);
    if (countDownTime <= 0) {
        // No time left, no time star: the pass waits for the removal stars alone.
        isTimeAddStarEnd = true;
        // The last removal star may have landed already, and then no later landing would call the
        // pass.
        CheckPassLevel();
        co_return;
    }
    while (countDownTime > 0) {
        countDownTime = std::max(countDownTime - SecondsPerTimeStar, 0.0f);
        RefreshTimeDisplay();
        PlayTimeAddStarAnimation(countDownTime <= 0);
        co_await engine::WaitForSeconds(countDownInterval);
    }
}

// Launches one time star. The star is added to starCount when it lands, not when it leaves, so the
// label rises with each arrival.
void GameWindow::PlayTimeAddStarAnimation(bool isEnded) {
    engine::Ref<engine::Node> star(trTime ? startEffects.Make(gaStar, *trTime) : nullptr);
    engine::Ref<GameWindow> self(this);
    auto landed = [self, star, isEnded] {
        if (!self)
            return;
        SoundController::Instance()->PlaySound(SoundType::Star, false, 1);
        GameController* gc = GameController::Instance();
        gc->starCount += 1;
        SetText(self->txtStarCount.Get(), std::to_string(gc->starCount));
        // Earlier stars write false and the last one true, so the last must also land last. If
        // removal stars are still flying at that point, the final one of them passes the level.
        self->isTimeAddStarEnd = isEnded;
        if (isEnded && self->leftStarCount == 0)
            self->PassLevel();
        self->OnRemoveItemAnimationEnded(star.Get());
    };
    if (!star) {
        Dbg::LogError("GameWindow::PlayTimeAddStarAnimation(): no star or no time anchor");
        // Without a star to fly the landing runs at once, so the count and the end mark are not
        // lost and the level can still pass.
        landed();
        return;
    }
    AwaitLanding(star, std::move(landed));
    engine::Vector3 center = trTimeCenter ? trTimeCenter->Position() : star->GetTransform().Position();
    FlyStar(*star, center, starFlyFromTimeInterval);
}

// Needed on the paths where no star lands: a star that could not be made, or a win with no time
// left. The landings make the same test themselves.
void GameWindow::CheckPassLevel() {
    if (isTimeAddStarEnd && leftStarCount == 0)
        PassLevel();
}

void GameWindow::PassLevel() {
    Board::SetUIInput(true);
    GameController::Instance()->PassLevel();
}

// Binds each member to the name under which data refers to it, so a changed string no longer
// matches data that uses the old one. The star timings are bound like the references, which is why
// the tutorial's wait is summed from them and not written as a fixed number.
TRAYFALL_COMPONENT(GameWindow) {
    type.Field("btnPause", &GameWindow::btnPause)
        .Field("btnRemind", &GameWindow::btnRemind)
        .Field("btnFreeze", &GameWindow::btnFreeze)
        .Field("btnGuideRemind", &GameWindow::btnGuideRemind)
        .Field("btnGuideFreeze", &GameWindow::btnGuideFreeze)
        .Field("gaGuideRemind", &GameWindow::gaGuideRemind)
        .Field("gaGuideFreeze", &GameWindow::gaGuideFreeze)
        .Field("txtLevel", &GameWindow::txtLevel)
        .Field("txtStarCount", &GameWindow::txtStarCount)
        .Field("txtLeftTime", &GameWindow::txtLeftTime)
        .Field("sliderLeftTime", &GameWindow::sliderLeftTime)
        .Field("gaTime", &GameWindow::gaTime)
        .Field("txtRemindCount", &GameWindow::txtRemindCount)
        .Field("txtFreezeCount", &GameWindow::txtFreezeCount)
        .Field("gaRemindUnlockPart", &GameWindow::gaRemindUnlockPart)
        .Field("gaRemindLockPart", &GameWindow::gaRemindLockPart)
        .Field("gaFreezeUnlockPart", &GameWindow::gaFreezeUnlockPart)
        .Field("gaFreezeLockPart", &GameWindow::gaFreezeLockPart)
        .Field("imgFreeze", &GameWindow::imgFreeze)
        .Field("txtFreezeTime", &GameWindow::txtFreezeTime)
        .Field("snowEffect", &GameWindow::snowEffect)
        .Field("gaStar", &GameWindow::gaStar)
        .Field("trResults", &GameWindow::trResults)
        .Field("trStatTarget", &GameWindow::trStatTarget)
        .Field("trTime", &GameWindow::trTime)
        .Field("trTimeCenter", &GameWindow::trTimeCenter)
        .Field("starParticles", &GameWindow::starParticles)
        .Field("starDelayInterval", &GameWindow::starDelayInterval)
        .Field("starFlyFromResultInterval", &GameWindow::starFlyFromResultInterval)
        .Field("starFlyFromTimeInterval", &GameWindow::starFlyFromTimeInterval)
        .Field("countDownInterval", &GameWindow::countDownInterval);
}
