/*
 * Checks textures in memory, as PNG files, as named resources and as the source of sprite
 * coordinates. The fixture gives each test a directory with one small picture and one file that is
 * not a picture, and deletes it afterwards. The resource test registers the loaders and sets the
 * root before it loads by name, and clears that shared root at the end.
 */
#include "engine/render/Texture.h"
#include "engine/io/Resources.h"
#include "engine/render/ResourceLoaders.h"
#include "engine/render/Sprite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

class TextureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("texture_test_" + std::to_string(::getpid()));
        fs::create_directories(dir / "Pics");
        Texture t(3, 2);
        // The two pixels sit in opposite corners of a 3 x 2 image, so swapped rows would show
        // after the round trip.
        t.SetPixel(0, 0, {1, 0, 0, 1});
        t.SetPixel(2, 1, {0, 0, 1, 0.5f});
        ASSERT_TRUE(t.WritePng(dir / "Pics" / "dots.png"));
        std::ofstream(dir / "Pics" / "broken.png") << "not a picture";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(TextureFiles, PngRoundTripKeepsPixelsAndRowOrder) {
    std::string why;
    auto t = Texture::LoadFile(dir / "Pics" / "dots.png", &why);
    ASSERT_TRUE(t) << why;
    EXPECT_EQ(t->Width(), 3);
    EXPECT_EQ(t->Height(), 2);
    EXPECT_EQ(t->GetPixel(0, 0), (Color{1, 0, 0, 1}));
    Color c = t->GetPixel(2, 1);
    EXPECT_EQ(c.b, 1.0f);
    // Half has no exact 8-bit step: 127/255 is about 0.498 and 128/255 about 0.502.
    EXPECT_NEAR(c.a, 0.5f, 0.01f);
    EXPECT_EQ(t->GetPixel(1, 0).a, 0.0f);
}

TEST_F(TextureFiles, UnreadableFilesFailWithAReason) {
    std::string why;
    EXPECT_FALSE(Texture::LoadFile(dir / "Pics" / "broken.png", &why));
    EXPECT_FALSE(why.empty());
    // The same string is passed again, so the new reason must replace the old one rather than be
    // appended.
    EXPECT_FALSE(Texture::LoadFile(dir / "missing.png", &why));
    EXPECT_EQ(why, "cannot open the file");
}

TEST_F(TextureFiles, ResourcesFindTexturesAndSpritesByNameOnceEach) {
    RegisterRenderLoaders();
    Resources::SetRoot(dir);
    Resources::Refresh();
    auto a = Resources::Load<Texture>("Pics/dots");
    // Both slash styles must lead to one cache entry, hence the comparison of pointers rather than
    // of pixels.
    auto b = Resources::Load<Texture>("Pics\\dots");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b) << "a file is read once and shared";
    auto sprite = Resources::Load<Sprite>("Pics/dots");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetTexture(), a);
    EXPECT_EQ(sprite->Size(), (Vector2{3, 2}));
    EXPECT_FALSE(Resources::Load<Texture>("Pics/broken"));
    Resources::SetRoot({});
}

TEST(TextureDirtyRows, ChangesWidenTheRowsToUpload) {
    Texture t(4, 8, TextureFormat::Alpha8);
    t.ClearDirty();
    uint64_t v = t.Version();
    // The end row is exclusive. Rows 2 to 3 and 5 to 7 merge into the single span 2 to 7, which
    // takes in the untouched rows between them.
    t.MarkRowsDirty(2, 1);
    t.MarkRowsDirty(5, 2);
    EXPECT_GT(t.Version(), v);
    EXPECT_EQ(t.DirtyRowBegin(), 2);
    EXPECT_EQ(t.DirtyRowEnd(), 7);
    t.MarkRowsDirty(7, 100);
    EXPECT_EQ(t.DirtyRowEnd(), 8) << "rows past the image are clamped";
}

TEST(SpriteCoordinates, AtlasCellMapsToTextureCoordinatesWithRowsTopDown) {
    auto tex = std::make_shared<Texture>(200, 100);
    auto s = Sprite::Create(tex, Rect{50, 20, 100, 40}, {0.5f, 0.5f}, 100, {10, 5, 10, 5});
    // The cell spans 50 to 150 of 200 columns and 20 to 60 of 100 rows; v counts from the top row,
    // so the top edge has the smaller value.
    EXPECT_FLOAT_EQ(s->U0(), 0.25f);
    EXPECT_FLOAT_EQ(s->U1(), 0.75f);
    EXPECT_FLOAT_EQ(s->VTop(), 0.2f);
    EXPECT_FLOAT_EQ(s->VBottom(), 0.6f);
    EXPECT_TRUE(s->HasBorder());
}

} // namespace
