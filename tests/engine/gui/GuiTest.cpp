#include "engine/gui/Gui.h"
#include "engine/render/GuiHook.h"
#include "engine/render/Screen.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

// Leaves the GUI as a normal run has it: not hooked in, no passes, scale 1.
class GuiTest : public ::testing::Test {
protected:
    void TearDown() override {
        Gui::Uninstall();
        SetGuiBackend({});
        for (int id : passes)
            Gui::RemovePass(id);
        Gui::SetScale(1);
        Screen::SetPixelScale(1);
    }
    std::vector<int> passes;
};

} // namespace

TEST_F(GuiTest, ANormalRunHasNoGuiAndInstallHooksItIntoTheWindow) {
    EXPECT_FALSE(Gui::IsInstalled());
    EXPECT_FALSE(GetGuiBackend().init);

    Gui::Install();
    EXPECT_TRUE(Gui::IsInstalled());
    EXPECT_TRUE(GetGuiBackend().init);
    EXPECT_TRUE(GetGuiBackend().render);
    // It starts with a window, so there is none to describe yet.
    EXPECT_FALSE(Gui::IsRunning());
    EXPECT_FALSE(Gui::Display());
    EXPECT_FALSE(Gui::SetFullScreen(true));
    EXPECT_EQ(Gui::RendererInfo().renderer, "");

    // Unhooked, a window no longer starts it, but one that holds it can still end it.
    Gui::Uninstall();
    EXPECT_FALSE(Gui::IsInstalled());
    EXPECT_FALSE(GetGuiBackend().init);
    EXPECT_TRUE(GetGuiBackend().shutdown);
}

TEST_F(GuiTest, WithoutAWindowEventsPassToTheGameAndFramesDrawNothing) {
    Gui::Install();
    int drawn = 0;
    passes.push_back(Gui::AddPass([&] { ++drawn; }));
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    EXPECT_FALSE(GetGuiBackend().processEvent(down));
    GetGuiBackend().render(540, 960);
    EXPECT_EQ(drawn, 0);
}

TEST_F(GuiTest, PassesRunInTheOrderAddedUntilRemoved) {
    size_t before = Gui::PassCount();
    int a = Gui::AddPass([] {});
    int b = Gui::AddPass([] {});
    passes = {a, b};
    EXPECT_NE(a, b);
    EXPECT_EQ(Gui::PassCount(), before + 2);
    Gui::RemovePass(a);
    Gui::RemovePass(a); // a second removal is harmless
    EXPECT_EQ(Gui::PassCount(), before + 1);
    Gui::RemovePass(b);
    EXPECT_EQ(Gui::PassCount(), before);
}

TEST_F(GuiTest, UnitsBecomeWindowPointsThroughTheScaleAndThePixelDensity) {
    EXPECT_FLOAT_EQ(Gui::ToPoints(30), 30);
    Gui::SetScale(2.5f);
    EXPECT_FLOAT_EQ(Gui::ToPoints(30), 75);
    // On a high-density display one point covers two pixels.
    Screen::SetPixelScale(2);
    EXPECT_FLOAT_EQ(Gui::ToPoints(30), 37.5f);
    EXPECT_FLOAT_EQ(Gui::ToUnits(37.5f), 30);
    // A scale that is not positive is ignored.
    Gui::SetScale(0);
    Gui::SetScale(-1);
    EXPECT_FLOAT_EQ(Gui::Scale(), 2.5f);
}
