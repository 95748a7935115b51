// Damage the game cannot play on ends the run with its reason and exit status 1, never an abort:
// a value of the save damaged during play, a table file gone. A relative --assets folder is the
// working folder's.
#include "engine/io/Prefs.h"
#include "game/tables/GameData.h"
#include "game/tables/XlsxJsonStructureLoader.h"
#include "tests/app/GameRunFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

struct StopsCleanlyTest : GameRunTest {
    // A copy of the build's assets with one table file left out.
    fs::path AssetsWithout(const std::string& jsonsFile) {
        fs::path to = dir / "assets";
        fs::copy(TRAYFALL_ASSETS_DIR, to, fs::copy_options::recursive);
        fs::remove(to / "Resources" / "Jsons" / jsonsFile);
        return to;
    }
};

} // namespace

TEST_F(StopsCleanlyTest, AValueDamagedInTheSaveStopsThePlayWithItsReason) {
    {
        auto store = engine::Prefs::Open(dir / engine::PlayerPrefs::FileName);
        ASSERT_TRUE(store);
        store->SetString("CurLevel", "abc"); // read as an integer once the main screen opens
    }
    options.seconds = 8;
    std::string text;
    EXPECT_EQ(Run(text), 1) << text;
    EXPECT_THAT(text, HasSubstr("trayfall: stopped: IntData::Value(): key \"CurLevel\" holds text \"abc\", not an "
                                "integer\n"));
}

TEST_F(StopsCleanlyTest, AMissingTableFileStopsTheGameNamingIt) {
    // The item table: the first level needs it.
    std::string resource = XlsxJsonStructureLoader::ResourceName("ItemInfo"); // "Jsons\\<enciphered name>"
    std::string missing = resource.substr(resource.find('\\') + 1) + ".txt";
    ASSERT_TRUE(fs::exists(fs::path(TRAYFALL_ASSETS_DIR) / "Resources" / "Jsons" / missing)) << missing;
    options.assetsDir = AssetsWithout(missing).string();
    options.seconds = 8;
    GameData::Unload(); // tables an earlier run of this process has loaded
    std::string text;
    EXPECT_EQ(Run(text), 1) << text;
    GameData::Unload();
    EXPECT_THAT(text, HasSubstr("trayfall: stopped: " + resource + ": was not found (table ItemInfo)\n"));
}

TEST(FindAssetsDirTest, ARelativeFolderIsTheWorkingFolders) {
    fs::path assets = TRAYFALL_ASSETS_DIR;
    fs::path before = fs::current_path();
    fs::current_path(assets.parent_path());
    auto found = FindAssetsDir(assets.filename().string(), "/nowhere/bin/trayfall");
    fs::current_path(before);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->is_absolute());
    EXPECT_EQ(fs::canonical(*found), fs::canonical(assets));
}
