/*
 * Boots the game through GameEntry in an engine Runtime, with the shipped resources and
 * preferences kept in memory, and checks the order, the results and the failure of the boot steps.
 * GameEntry::Instance() only creates the entry; the steps run during the next RunFrames() and
 * report their number and outcome through the static onBootStep callback. To boot again, a test
 * destroys the entry's node and asks for the instance once more. The BuildInfo tests at the end
 * parse JSON text and need no Runtime.
 */
#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Physics.h"
#include "game/flow/GameController.h"
#include "game/flow/GameEntry.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/persistence/PlayerData.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>
#include <vector>

namespace {
struct BootTest : ::testing::Test {
    engine::Runtime rt;
    std::vector<int> steps;
    void SetUp() override {
        engine::Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        // Emptied because it is static: a version found in it after a boot was then put there by
        // that boot.
        GameEntry::buildInfo = {};
        engine::PlayerPrefs::UseInMemory();
        GameEntry::onBootStep = [this](int step, const std::string&) { steps.push_back(step); };
    }
    void TearDown() override {
        // The callback captures the fixture or a test's local variables and would dangle in the
        // static member once they are gone.
        GameEntry::onBootStep = nullptr;
        // The boot leaves the global debug level at NOLOG, which would carry over into the tests
        // that follow.
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
    }
};
} // namespace

TEST_F(BootTest, StepsRunOnceInTheirOrderAtTheEndOfTheFirstFrame) {
    std::map<int, std::string> reports;
    // Replaces the fixture's callback, so it has to record the step numbers itself as well as the
    // texts.
    GameEntry::onBootStep = [&](int step, const std::string& what) {
        steps.push_back(step);
        reports[step] = what;
    };
    // Taken before the boot, because a step doubles the gravity and the check below compares with
    // the old value.
    engine::Vector3 gravity = engine::Physics::Gravity();
    GameEntry* entry = GameEntry::Instance();
    // Creating the entry runs no step yet; a caller has to let a frame pass before it relies on
    // anything the boot sets up.
    EXPECT_TRUE(steps.empty());
    rt.RunFrames(1);
    EXPECT_FLOAT_EQ(engine::Physics::Gravity().y, gravity.y * 2);
    ASSERT_TRUE(entry->Booted());
    // Comparing with a sorted copy checks the order without fixing how many steps there are or
    // which numbers they use.
    std::vector<int> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(steps, sorted) << "steps must run in increasing order";
    EXPECT_EQ(steps.front(), 1);
    EXPECT_EQ(Dbg::DebugLevel(), Dbg::DEBUGLEVEL::NOLOG);
    EXPECT_EQ(rt.TargetFrameRate(), 60);
    EXPECT_EQ(GameController::Instance()->State, GameState::Idle);
    EXPECT_FALSE(GameEntry::buildInfo.GameVersion.empty());
    EXPECT_GT(GameEntry::buildInfo.InternalGameVersion, 0);
    EXPECT_EQ(reports[13], "music started");
    EXPECT_TRUE(entry->BootError().empty());
    EXPECT_FALSE(rt.QuitRequested());
    // Five more frames must leave this count unchanged.
    size_t count = steps.size();
    rt.RunFrames(5);
    EXPECT_EQ(steps.size(), count) << "the boot runs once";
}

TEST_F(BootTest, TheResumeRoutineRunsOnlyWhenTheAppComesBack) {
    GameEntry* entry = GameEntry::Instance();
    rt.RunFrames(1);
    rt.SetApplicationPaused(true);
    rt.RunFrames(2);
    // Going into the background does not count as a resume, even when frames run meanwhile.
    EXPECT_EQ(entry->ResumeCount(), 0);
    rt.SetApplicationPaused(false);
    EXPECT_EQ(entry->ResumeCount(), 0) << "it waits for the end of the frame";
    rt.RunFrames(1);
    EXPECT_EQ(entry->ResumeCount(), 1);
}

TEST_F(BootTest, TheFirstStartRecordsItsBuildAndLaterStartsKeepIt) {
    // 0 stands for no recorded build, so this boot stores its own build number.
    PlayerData::InstallVersion.SetValue(0);
    GameEntry::Instance();
    rt.RunFrames(1);
    int first = GameEntry::buildInfo.InternalGameVersion;
    EXPECT_EQ(PlayerData::InstallVersion.Value(), first);

    // An update: the store remembers an older first build.
    PlayerData::InstallVersion.SetValue(7);
    // Destroying the node makes the next Instance() create a new entry, which boots again against
    // the same store.
    rt.DestroyImmediate(&GameEntry::Instance()->GetNode());
    GameEntry::Instance();
    rt.RunFrames(1);
    // 7 is not 0, so the boot leaves it alone although the running build has another number.
    EXPECT_EQ(PlayerData::InstallVersion.Value(), 7);
}

// A step that throws (here: a save whose InstallVersion is text) ends the boot with its error: the
// game does not go on half-booted.
TEST_F(BootTest, AFailingStepStopsTheBootWithItsError) {
    LogCapture log;
    std::vector<std::string> reports;
    GameEntry::onBootStep = [&](int step, const std::string& what) {
        reports.push_back(std::to_string(step) + ": " + what);
    };
    // Stores text under a key that IntData reads as an integer; Value() throws in step 9, and the
    // boot turns the exception into its error.
    engine::PlayerPrefs::SetString("InstallVersion", "5");
    GameEntry* entry = GameEntry::Instance();
    rt.RunFrames(1);
    EXPECT_FALSE(entry->Booted());
    const std::string why = "IntData::Value(): key \"InstallVersion\" holds text \"5\", not an integer";
    EXPECT_EQ(entry->BootError(), "boot step 9 failed: " + why);
    ASSERT_FALSE(reports.empty());
    // The failing step reports too, with "failed: " before the reason, and its report is the last.
    EXPECT_EQ(reports.back(), "9: failed: " + why) << "no later step ran";
    EXPECT_TRUE(log.HasError("GameEntry: boot step 9 failed: " + why)) << "past the boot's NOLOG";
    EXPECT_TRUE(rt.QuitRequested());
    rt.RunFrames(3);
    // The failing boot asked to quit during frame 1, so RunFrames(3) adds no frame and the count
    // stays at 1.
    EXPECT_EQ(engine::Time::FrameCount(), 1u) << "the loop stops after the failing frame";
}

// Step 13 says what it did: with the music switched on but its clip missing, no music started.
TEST_F(BootTest, TheMusicStepReportsAMissingClip) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's copy. A
    // leftover from an earlier run is removed first, and the shipped assets are never changed.
    fs::path copy = fs::temp_directory_path() / ("trayfall-boot-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(std::string(TRAYFALL_ASSETS_DIR) + "/Resources", copy, fs::copy_options::recursive);
    // Compares the stem, so the clip is removed whatever its file extension.
    for (const auto& entry : fs::directory_iterator(copy / "Sounds"))
        if (entry.path().stem() == "BGMain")
            fs::remove(entry.path());
    engine::Resources::SetRoot(copy);
    ResourceManager::ht.clear();
    std::map<int, std::string> reports;
    GameEntry::onBootStep = [&](int step, const std::string& what) { reports[step] = what; };
    GameEntry* entry = GameEntry::Instance();
    rt.RunFrames(1);
    EXPECT_TRUE(entry->Booted());
    // A missing clip is reported but is no failure: the boot still completes.
    EXPECT_EQ(reports[13], "music not started: its clip is missing");

    engine::PlayerPrefs::SetInt("IsMusicOn", 0);
    // Without this, the text of the first boot could be taken for that of the second.
    reports.clear();
    rt.DestroyImmediate(&GameEntry::Instance()->GetNode());
    GameEntry::Instance();
    rt.RunFrames(1);
    EXPECT_EQ(reports[13], "music is switched off");
    ResourceManager::ht.clear();
    fs::remove_all(copy);
}

TEST(BuildInfoTest, ParsesTheRecordAndRejectsBadText) {
    auto info = BuildInfo::FromJson(R"({"GameVersion":"1.2.3","InternalGameVersion":10203,"AndroidAppUrl":"u"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GameVersion, "1.2.3");
    EXPECT_EQ(info->InternalGameVersion, 10203);
    EXPECT_EQ(info->AndroidAppUrl, "u");
    std::string error;
    // On failure the result is empty and the reason goes to the optional second argument.
    EXPECT_FALSE(BuildInfo::FromJson("not json", &error));
    EXPECT_EQ(error, "BuildInfo::FromJson(): the build record is not a JSON object");
    EXPECT_FALSE(BuildInfo::FromJson(R"({"InternalGameVersion":"ten"})", &error));
}

TEST(BuildInfoTest, AFieldOfTheWrongKindOrRangeIsRefusedNotCut) {
    // Each row holds a value that a loose conversion could let through changed: 4294967297 is 2^32
    // + 1 and would become 1 if cut to 32 bits, and 1.5 would lose its fraction. The second text
    // is the exact reason expected after the common prefix.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"InternalGameVersion":4294967297})",
         "field \"InternalGameVersion\": 4294967297 is outside the 32-bit integer range"},
        {R"({"InternalGameVersion":true})", "field \"InternalGameVersion\": true is not an integer"},
        {R"({"InternalGameVersion":1.5})", "field \"InternalGameVersion\": 1.5 is not an integer"},
        {R"({"InternalGameVersion":"ten"})", "field \"InternalGameVersion\": \"ten\" is not an integer"},
        {R"({"GameVersion":3})", "field \"GameVersion\": 3 is not a text"},
    };
    for (const auto& [text, why] : cases) {
        std::string error;
        EXPECT_FALSE(BuildInfo::FromJson(text, &error)) << text;
        EXPECT_EQ(error, std::string("BuildInfo::FromJson(): ") + why);
    }
}
