// Leaving the game and the back key, through the platform's own event translation: Escape (the
// phone's back key) closes the topmost popup as its way back would and pauses a level in play; a
// focus loss pauses a level in play and leaves every other screen as it is.
#include "tests/game/screens/PlatformInputFixture.h"
#include "tests/game/screens/ScreensFixture.h"

#include "game/screens/FailedWindow.h"
#include "game/screens/NetLoadingWindow.h"
#include "game/screens/PauseWindow.h"
#include "game/screens/SettingWindow.h"
#include "game/screens/TimeOutWindow.h"

#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"

namespace {

using UIFrameWork::DisplayState;

class BackKeyAndFocusTest : public ScreensTest {
public:
    void SetUp() override {
        ScreensTest::SetUp();
        InstallHost();
        InstallStandIn("MainWindow");
        platform = std::make_unique<PlatformEvents>(rt);
    }
    void TearDown() override {
        // Goes before the base fixture is torn down, because it was built on the runtime that the
        // base holds.
        platform.reset();
        ScreensTest::TearDown();
    }
    UIFrameWork::UIBaseWindow* Window(const std::string& name) { return ui->GetWindow(name); }
    // Stricter than Shown(), which is already true while the opening animation runs.
    bool FullyShown(const std::string& name) { return Window(name)->DisplayState() == DisplayState::Show; }
    // A failed ASSERT in a helper leaves only the helper, so the test itself runs on after a
    // timeout here.
    void WaitShown(const std::string& name) {
        ASSERT_TRUE(rt.RunUntil([&] { return FullyShown(name); }, 3)) << name;
        rt.RunFrames(1);
    }
    // Waits for Hide and not just for Shown() to turn false, which happens as soon as the closing
    // animation begins.
    void WaitGone(const std::string& name) {
        ASSERT_TRUE(rt.RunUntil([&] { return Window(name)->DisplayState() == DisplayState::Hide; }, 3)) << name;
        rt.RunFrames(1);
    }
    std::unique_ptr<PlatformEvents> platform;
};

TEST_F(BackKeyAndFocusTest, EscapePausesALevelInPlayAndOnThePauseGoesOnAsContinueWould) {
    StartLevel(3);
    float left = Game()->countDownTime;
    platform->Key(SDLK_ESCAPE);
    EXPECT_TRUE(Shown(PauseWindow::Name));
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_EQ(gc->State, GameState::Pausing);
    // The time scale is 0 here, so the wait ends only if the pause window animates regardless of
    // it.
    WaitShown(PauseWindow::Name);
    EXPECT_EQ(Game()->countDownTime, left) << "the level stands still under the pause";

    platform->Key(SDLK_ESCAPE);
    EXPECT_EQ(Window(PauseWindow::Name)->DisplayState(), DisplayState::Hiding);
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    EXPECT_EQ(gc->State, GameState::Gaming);
    // The pause is still Hiding at this press, so it must neither stop the closing nor open a
    // second pause. The back key below is pressed only after WaitGone, since it would otherwise
    // fall into the same animation and be ignored.
    platform->Key(SDLK_ESCAPE);
    EXPECT_FALSE(Shown(PauseWindow::Name)) << "a press while the pause animates out does nothing";
    WaitGone(PauseWindow::Name);
    platform->Key(SDLK_AC_BACK); // the phone's back key
    EXPECT_TRUE(Shown(PauseWindow::Name));
}

TEST_F(BackKeyAndFocusTest, EscapeClosesThePopupOnTopAndOnTheMainScreenWithoutOneDoesNothing) {
    ui->ShowWindow(SettingWindow::Name);
    WaitShown(SettingWindow::Name);
    platform->Key(SDLK_ESCAPE);
    EXPECT_EQ(Window(SettingWindow::Name)->DisplayState(), DisplayState::Hiding) << "as its close button";
    WaitGone(SettingWindow::Name);
    // With no popup left and the state Idle there is nothing to close and no level to pause, so
    // the key must not bring up the pause window.
    platform->Key(SDLK_ESCAPE);
    EXPECT_EQ(gc->State, GameState::Idle);
    EXPECT_FALSE(Shown(PauseWindow::Name));
    EXPECT_EQ(ui->ShowedPopupCount(), 0);

    // While a request is under way, the back key waits with everything else.
    ui->ShowWindow(SettingWindow::Name);
    WaitShown(SettingWindow::Name);
    ui->ShowWindow(NetLoadingWindow::Name);
    rt.RunFor(0.5);
    // The setting window lies under the loading window. It must still be in Show and not in
    // Hiding, which proves the key did not reach through to it.
    platform->Key(SDLK_ESCAPE);
    EXPECT_EQ(Window(SettingWindow::Name)->DisplayState(), DisplayState::Show);
}

TEST_F(BackKeyAndFocusTest, OnTheTimeOutTheBackKeyRefusesTheReviveOnlyOnceItsButtonsShow) {
    StartLevel(3);
    // At 60 frames a second 0.05 s is three frames, so the time-out comes almost at once without
    // the level being played down.
    Game()->countDownTime = 0.05f;
    ASSERT_TRUE(rt.RunUntil([&] { return Shown(TimeOutWindow::Name); }, 2));
    platform->Key(SDLK_ESCAPE);
    EXPECT_TRUE(Shown(TimeOutWindow::Name)) << "its buttons are not shown yet";
    WaitShown(TimeOutWindow::Name);
    // Being fully shown is not the same as showing the buttons, so the test gives them another 0.6
    // s before the press that should count.
    rt.RunFor(0.6);
    platform->Key(SDLK_ESCAPE);
    EXPECT_FALSE(Shown(TimeOutWindow::Name));
    EXPECT_TRUE(Shown(FailedWindow::Name)) << "the revive refused, as its close button does";
}

TEST_F(BackKeyAndFocusTest, WhileAFieldHoldsTheKeyboardTheBackKeyOnlyEndsTheEditing) {
    StandInPopup* form = InstallStandIn("FormStandIn");
    // The field hangs under the form's own node, so one Escape could concern both: the first press
    // may only take the focus away, and it takes a second one to close the form.
    auto* field = engine::Node::CreateWith<engine::RectTransform>("Field", &form->GetNode())
                      ->AddComponent<engine::InputField>();
    ui->ShowWindow("FormStandIn");
    rt.RunFrames(1);
    field->ActivateInputField();
    rt.RunFrames(1);
    ASSERT_TRUE(field->IsFocused());
    platform->Key(SDLK_ESCAPE);
    EXPECT_FALSE(field->IsFocused()) << "the keyboard closes";
    EXPECT_TRUE(Shown("FormStandIn")) << "and the form stays";
    rt.RunFrames(2);
    platform->Key(SDLK_ESCAPE);
    EXPECT_FALSE(Shown("FormStandIn"));
}

TEST_F(BackKeyAndFocusTest, AFocusLossPausesALevelInPlayAndNothingElse) {
    // On the main screen nothing changes.
    platform->Window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(ui->ShowedPopupCount(), 0);
    platform->Window(SDL_WINDOWEVENT_FOCUS_GAINED);

    StartLevel(3);
    // An ad over the game pauses the app but leaves it focused: the level goes on behind it.
    rt.SetApplicationPaused(true);
    rt.SetApplicationPaused(false);
    EXPECT_FALSE(Shown(PauseWindow::Name));

    platform->Window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(Shown(PauseWindow::Name));
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_EQ(gc->State, GameState::Pausing);
    // Read after the pause has set in, so it must match exactly after 2 s without focus and 1 s
    // with it. Regaining the focus does not resume the level; that takes the continue button
    // further down.
    float left = Game()->countDownTime;
    rt.RunFor(2);
    platform->Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    rt.RunFor(1);
    EXPECT_EQ(Game()->countDownTime, left) << "coming back finds the level paused";
    EXPECT_TRUE(Shown(PauseWindow::Name));
    // Minimizing asks for a pause as well. One is already up, so the popup count has to stay at 1.
    platform->Window(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(ui->ShowedPopupCount(), 1) << "a second pause opens nothing";
    platform->Window(SDL_WINDOWEVENT_RESTORED);
    Click(ui->GetWindow<PauseWindow>(PauseWindow::Name)->btnContinue.Get());
    EXPECT_EQ(gc->State, GameState::Gaming);

    // Once the last triple is gone the win's stars fly with input off: no pause then.
    Game()->isGameSuccess = true;
    WaitGone(PauseWindow::Name);
    platform->Window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(Shown(PauseWindow::Name));
}

} // namespace
