// The click hooks as the boot installs them: the shipped sound table, a scripted host behind the
// bridge, and buttons clicked through the event system.
#include "game/ui/ButtonExtension.h"

#include "engine/audio/AudioSource.h"
#include "engine/io/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/SoundController.h"
#include "game/persistence/PlayerData.h"
#include "tests/game/platform/PlatformFixture.h"
#include "tests/game/ui/UIWidgetFixture.h"

#include <string>
#include <vector>

namespace {

// Prepares a button and a scripted host but does not boot, so that a test can add its listener
// before or after the hooks are installed.
class ButtonExtensionTest : public UIWidgetTest {
protected:
    ButtonExtensionTest() {
        ResetPlatformState();
        // Keeps the persisted values in memory, so a test neither reads nor changes stored
        // preferences.
        engine::PlayerPrefs::UseInMemory();
        engine::Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        host = engine::host::ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        engine::Node* n = Box("BtnStart", nullptr, {0, 0}, {300, 120});
        n->AddComponent<engine::Image>();
        button = n->AddComponent<engine::Button>();
    }
    // The hooks are static and would stay in force for later tests; the boot step callback also
    // points to this fixture.
    ~ButtonExtensionTest() override {
        ButtonExtension::onClickSoundAction = nullptr;
        ButtonExtension::onClickVibratorAction = nullptr;
        GameEntry::onBootStep = nullptr;
        ResetPlatformState();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    }
    // The step callback is set before Instance() so that no step from there on is missed. The
    // calls the boot itself made to the host are then cleared, so a test counts from zero. A
    // failed assertion leaves only this function, not the test that called it.
    void Boot() {
        GameEntry::onBootStep = [this](int step, const std::string&) { steps.push_back(step); };
        GameEntry::Instance();
        rt.RunFrames(1);
        ASSERT_TRUE(GameEntry::Instance()->Booted());
        host->ClearCalls();
    }
    bool ClickSoundPlays() { return SoundController::Instance()->GetSound(SoundType::Click) != nullptr; }

    std::shared_ptr<engine::host::ScriptedHost> host;
    engine::Button* button = nullptr;
    std::vector<int> steps;
};

TEST_F(ButtonExtensionTest, AClickRunsTheHandlerThenPlaysTheClickSoundThenVibrates) {
    Boot();
    EXPECT_NE(std::find(steps.begin(), steps.end(), 10), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), 11), steps.end());
    std::vector<std::string> order;
    ButtonExtension::AddListener(button, [&] {
        // What had happened when the handler ran.
        order.push_back(std::string("handler, sound ") + (ClickSoundPlays() ? "on" : "off") + ", vibrations " +
                        std::to_string(host->CallsTo("startVibrator")));
    });
    Tap({0, 0});
    // The handler saw neither sound nor vibration, so it ran ahead of both hooks, and the single
    // entry shows that one tap ran it once.
    ASSERT_EQ(order, std::vector<std::string>{"handler, sound off, vibrations 0"});
    EXPECT_TRUE(ClickSoundPlays());
    auto call = host->LastCall("startVibrator");
    EXPECT_EQ(ToText(call.args[0]), "[0, 25]") << "no delay, the persisted ClickVibrator time";
    EXPECT_EQ(std::get<int32_t>(call.args[1]), -1);

    // The listener is not added again, so the new time can only come from a fresh read.
    PlayerData::ClickVibrator().SetValue(40);
    Tap({0, 0});
    EXPECT_EQ(ToText(host->LastCall("startVibrator").args[0]), "[0, 40]") << "read at each click";
}

TEST_F(ButtonExtensionTest, TheClickSoundAndVibrationFollowTheirSwitches) {
    Boot();
    // Without a handler of its own, a listener still gets the sound and the vibration.
    ButtonExtension::AddListener(button, nullptr);
    SoundController::Instance()->SetIsSoundOn(false);
    PlatformController::SetIsVibrator(false);
    Tap({0, 0});
    EXPECT_FALSE(ClickSoundPlays());
    EXPECT_EQ(host->CallsTo("startVibrator"), 0);

    // Only the sound comes back, as the two switches work independently.
    SoundController::Instance()->SetIsSoundOn(true);
    Tap({0, 0});
    EXPECT_TRUE(ClickSoundPlays());
    EXPECT_EQ(host->CallsTo("startVibrator"), 0);

    PlatformController::SetIsVibrator(true);
    Tap({0, 0});
    // One call after three taps: the first two, made with vibration off, added none.
    EXPECT_EQ(host->CallsTo("startVibrator"), 1);
}

TEST_F(ButtonExtensionTest, AListenerAddedBeforeTheBootGetsNeitherHook) {
    int clicks = 0;
    // The hooks are taken up when a listener is added, not when the button is clicked, so
    // installing them later does not reach this one.
    ButtonExtension::AddListener(button, [&] { ++clicks; });
    Boot();
    Tap({0, 0});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(ClickSoundPlays());
    EXPECT_EQ(host->CallsTo("startVibrator"), 0);
    EXPECT_EQ(ButtonExtension::AddListener(nullptr, [] {}), 0) << "no button, nothing added";
}

} // namespace
