// trayfall-pack sceneparts: the scene's models, pictures and clips, and what stops the build.
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AssetRef.h"
#include "engine/io/Resources.h"
#include "engine/render/Model.h"
#include "engine/render/Texture.h"
#include "tools/pack/PackStep.h"
#include "trayfall/BuildSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Runs the "sceneparts" pack step on a temporary copy of the scene content and checks the built
// assets, the summary line and the error messages. SetUp fills root/content, Run() turns it into
// root/assets, and the tests then load the result through engine::Resources or search the text in
// err. The Resources root is shared by the whole process, so it is saved in SetUp and put back in
// TearDown.
class ScenePartsStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("trayfall-sceneparts-" + std::to_string(::getpid()));
        // A process id can be reused, so a folder left by a killed run is cleared; old output
        // could otherwise pass for new.
        fs::remove_all(root);
        fs::create_directories(root / "content");
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "scenes", root / "content" / "scenes",
                 fs::copy_options::recursive);
        savedRoot = engine::Resources::Root();
    }
    void TearDown() override {
        // The root goes back before the folder is deleted, so later tests in this process do not
        // look for assets in a directory that is gone.
        engine::Resources::SetRoot(savedRoot);
        engine::Resources::Refresh();
        engine::Model::ClearCache();
        fs::remove_all(root);
    }
    int Run() {
        // Emptied on each run, so a test that runs the step several times matches only the
        // messages of the latest run.
        out.str("");
        err.str("");
        pack::PackContext ctx{root / "content", root / "assets", buildsettings::TableKey, {}, out, err};
        return pack::PackSteps().at("sceneparts").run(ctx);
    }
    // Replaces the whole file. The stream is a temporary, so the text is flushed and closed before
    // the next statement runs the step. The parent folder must exist, as ofstream creates none.
    void Write(const std::string& file, const std::string& text) {
        std::ofstream(root / "content" / "scenes" / file) << text;
    }
    fs::path Resources() const { return root / "assets" / "Resources"; }

    fs::path root, savedRoot;
    std::ostringstream out, err;
};

TEST_F(ScenePartsStepTest, BuildsTheSceneModelsPicturesAndClips) {
    ASSERT_EQ(Run(), 0) << err.str();
    engine::Resources::SetRoot(Resources());
    engine::Resources::Refresh();
    for (const char* name : {"Bag", "Floor", "TrayHolder"}) {
        auto model = engine::Resources::Load<engine::Model>(std::string("Models\\Scene\\") + name);
        ASSERT_NE(model, nullptr) << name;
        EXPECT_FALSE(model->meshes.empty()) << name;
    }
    // Kept at the authored size: the floor is the 10 x 10 plane the terrain scales.
    auto floor = engine::Resources::Load<engine::Model>("Models\\Scene\\Floor");
    // The extent is the far corner minus the near one, so a plane from -5 to 5 measures 10.
    engine::Vector3 size = floor->meshes[0]->BoundsMax() - floor->meshes[0]->BoundsMin();
    EXPECT_NEAR(size.x, 10, 1e-3f);
    EXPECT_NEAR(size.z, 10, 1e-3f);
    auto background = engine::Resources::Load<engine::Texture>("Scene/Background");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->Width(), 540);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(engine::Resources::Load<engine::Texture>("Scene/Boom" + std::to_string(i)), nullptr) << i;
    auto symbols = engine::Resources::Load<engine::Texture>("Scene/ItemSymbols");
    ASSERT_NE(symbols, nullptr);
    // Sixteen cells of 128 pixels side by side make a strip 2048 pixels wide.
    EXPECT_EQ(symbols->Width(), 128 * 16) << "the colour aid's sixteen cells";
    auto bag = engine::AssetLookup::Find<engine::AnimatorController>("Scene/Anim/Bag");
    ASSERT_NE(bag, nullptr);
    EXPECT_GE(bag->FindParameter("shake"), 0);
    EXPECT_GE(bag->FindParameter("normal"), 0);
    // The counts are pinned, so adding or removing a scene model, picture, clip or controller
    // means changing this line too.
    EXPECT_THAT(out.str(), HasSubstr("sceneparts: 3 models, 11 pictures, 3 clips, 2 controllers"));
    // A second run with the same content changes no file.
    auto stamp = fs::last_write_time(Resources() / "Models" / "Scene" / "Bag.glb");
    // Run() leaves root/assets in place, so this run meets the output of the first one.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(fs::last_write_time(Resources() / "Models" / "Scene" / "Bag.glb"), stamp);
}

TEST_F(ScenePartsStepTest, BadContentStopsTheBuildNamingTheFileAndTheRule) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        const char* message;
    };
    // A case replaces one file of otherwise valid content, so the expected message can only come
    // from that file. The line breaks inside the raw strings are plain JSON whitespace.
    const Case cases[] = {
        {"unknown shape", "models.json", R"({"Bag": {"parts": [{"shape": "pyramid", "color": "#FFFFFF"}]}})",
         "scenes/models.json: Bag.parts[0] has the unknown shape \"pyramid\""},
        {"unknown key", "models.json", R"({"Bag": {"parts": [], "scale": 2}})",
         "scenes/models.json: Bag has an unknown key \"scale\""},
        {"picture without a size", "art/Hand.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)",
         "Hand.svg: needs a width and height in pixels"},
        {"clip with an unknown ease", "anim/BagShake.anim", R"({"curves": [{"path": "", "property": "scale.x",
         "keys": [[0, 1, "wobbly"], [1, 2]]}]})",
         "BagShake.anim: curve 0 (scale.x): unknown ease \"wobbly\""},
        {"controller naming a missing clip", "anim/Hand.controller",
         R"({"layers": [{"states": [{"name": "Tap", "clip": "Scene/Anim/Nowhere"}]}]})",
         "Hand.controller: state \"Tap\" names the missing clip \"Scene/Anim/Nowhere\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Input and output both start afresh: the bad file of the case before must not linger, and
        // the copy below would throw on files that already exist.
        fs::remove_all(root / "content" / "scenes");
        fs::remove_all(root / "assets");
        fs::copy(fs::path(TRAYFALL_SOURCE_DIR) / "content" / "scenes", root / "content" / "scenes",
                 fs::copy_options::recursive);
        Write(c.file, c.text);
        EXPECT_EQ(Run(), 1);
        EXPECT_THAT(err.str(), HasSubstr(c.message));
        // Checked for models.json and the picture as well, so an error in one kind of content must
        // also hold back the controllers.
        EXPECT_FALSE(fs::exists(Resources() / "Scene" / "Anim" / "Hand.controller"));
    }
}

} // namespace
