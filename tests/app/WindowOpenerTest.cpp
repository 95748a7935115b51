// --open-window: after the boot the named window opens over the game, signed in against the real
// server.
#include "app/WindowOpener.h"

#include "game/flow/GameEntry.h"
#include "game/rewards/ChestOpenWindow.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace {

class WindowOpenerTest : public RewardsTest {
protected:
    // Runs no frames itself: it starts GameEntry, then gives the opener its window name and
    // callback, so both are set before a test's RunUntil() drives the boot.
    WindowOpener* Boot(const std::string& window) {
        GameEntry::Instance();
        auto* opener = engine::Node::Create("WindowOpener")->AddComponent<WindowOpener>();
        opener->windowName = window;
        opener->onProgress = [this](const std::string& what) { progress.push_back(what); };
        return opener;
    }
    std::vector<std::string> progress;
};

TEST_F(WindowOpenerTest, OpensTheNamedWindowOnceTheBootHasSignedIn) {
    WindowOpener* opener = Boot("WheelWindow");
    ASSERT_TRUE(RunUntil([&] { return opener->Opened(); })) << (progress.empty() ? "" : progress.back());
    // The whole vector is compared, so a missing, repeated or reordered report fails, and the last
    // one must be in by the time Opened() turns true.
    EXPECT_EQ(progress, (std::vector<std::string>{"booted, bundles open, server time known", "signed in",
                                                  "WheelWindow shown"}));
    EXPECT_FALSE(UserInfo::UserToken().empty());
    EXPECT_TRUE(UserInfo::wheelRewardInfo) << "the window shows the signed-in account";
    rt.RunFrames(30);
    EXPECT_FALSE(Shown("LoadingWindow")) << "the loading screen is put away";
}

TEST_F(WindowOpenerTest, TheChestWindowGetsTheNextStarChest) {
    WindowOpener* opener = Boot("ChestOpenWindow");
    ASSERT_TRUE(RunUntil([&] { return opener->Opened(); }));
    // No frames run after Opened() turns true, so the chest's type and rewards must be filled in
    // by then.
    auto* chest = UIFrameWork::UIManager::Instance()->GetWindow<ChestOpenWindow>("ChestOpenWindow");
    EXPECT_EQ(chest->chestInfo.boxType, BoxType::Star);
    EXPECT_FALSE(chest->rewardInfos.empty());
}

TEST_F(WindowOpenerTest, AnUnknownNameIsReported) {
    WindowOpener* opener = Boot("NoSuchWindow");
    // With position 0, rfind() matches only at the start of the text. The empty() test comes first
    // because back() on an empty vector is undefined.
    ASSERT_TRUE(RunUntil([&] { return !progress.empty() && progress.back().rfind("no window", 0) == 0; }));
    EXPECT_FALSE(opener->Opened());
}

} // namespace
