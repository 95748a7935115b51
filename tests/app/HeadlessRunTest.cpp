// The whole program headless, as `trayfall --frames 600 --data-dir D` runs it: the embedded server,
// the desktop host (its install attribution after 2 s of wall time) and frames that keep to the wall
// clock; the run signs in and reaches the main screen, and the next run logs in with its token.
#include "tests/app/GameRunFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


using ::testing::HasSubstr;

namespace {

class HeadlessRunTest : public GameRunTest {
protected:
    void SetUp() override {
        GameRunTest::SetUp();
        options.frames = 600;
    }
    std::string Run() {
        std::string text;
        EXPECT_EQ(GameRunTest::Run(text), 0);
        return text;
    }
};

} // namespace

// Frames that raced ahead of the wall clock would end the run before the host's attribution came.
TEST_F(HeadlessRunTest, SixHundredFramesSignInAndReachTheMainScreen) {
    std::string first = Run();
    EXPECT_THAT(first, HasSubstr("boot 14: server time asked from http://127.0.0.1:"));
    EXPECT_THAT(first, HasSubstr("loading: waiting for the install attribution\n"));
    EXPECT_THAT(first, HasSubstr("loading: registering (install attribution 1)\n"));
    EXPECT_THAT(first, HasSubstr("loading: signed in as user 1 (account level 1, energy 5/5, cash 0 cents)\n"));
    EXPECT_THAT(first, HasSubstr("loading: main screen opened\n"));
    EXPECT_LT(first.find("signed in as user 1"), first.find("main screen opened"));

    options.frames = 400;
    std::string second = Run();
    EXPECT_THAT(second, HasSubstr("loading: logging in with the stored token\n"));
    EXPECT_THAT(second, HasSubstr("loading: signed in as user 1 "));
    EXPECT_THAT(second, HasSubstr("loading: main screen opened\n"));
    EXPECT_THAT(second, ::testing::Not(HasSubstr("registering")));
}

// A damaged asset bundle stops the loading screen at its full bar: the player is told which file,
// and the program exits with 1 naming it, instead of a loading screen standing at 100 % for ever.
TEST_F(GameRunTest, ADamagedAssetBundleStopsTheGameNamingTheFile) {
    std::filesystem::path assets = dir / "assets";
    std::filesystem::copy(TRAYFALL_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
    std::filesystem::path windows = assets / "StreamingAssets" / "windows";
    std::filesystem::resize_file(windows, std::filesystem::file_size(windows) / 2);
    options.assetsDir = assets.string();
    options.seconds = 60; // the run ends itself long before
    std::string text;
    EXPECT_EQ(Run(text), 1) << text;
    std::string why = "the asset bundle " + windows.string() + " cannot be opened: ";
    EXPECT_THAT(text, HasSubstr("loading: " + why));
    EXPECT_THAT(text, HasSubstr("trayfall: " + why));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("main screen opened")));
}
