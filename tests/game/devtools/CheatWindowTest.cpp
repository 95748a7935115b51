// The console in a real window (SDL's offscreen driver): drawn last, over the scene, and clicked
// through SDL's own event queue like a developer's mouse.
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/gui/Gui.h"
#include "engine/io/Prefs.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "game/devtools/Cheat.h"
#include "game/devtools/DebugConsole.h"
#include "game/persistence/PlayerData.h"
#include "tests/support/LogCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

const Color background{0, 1, 0, 1};

// Counts the presses and the typed text the game itself saw.
class PressProbe : public Component {
public:
    int presses = 0;
    std::string typed;
    void Update() override {
        if (Input::GetMouseButtonDown())
            ++presses;
        typed += Input::State().textTyped;
    }
};

class CheatWindowTest : public ::testing::Test {
protected:
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's compiler keeps allocations it never frees; they are not this code's leaks.
    __lsan::ScopedDisabler driverAllocations;
#endif
    void SetUp() override {
        if (!std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        dir = fs::path(::testing::TempDir()) / ("cheat_window_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        PlayerPrefs::UseInMemory();
        Node::Create("Camera")->AddComponent<Camera>()->backgroundColor = background;
        probe = Node::Create("Probe")->AddComponent<PressProbe>();
    }
    void TearDown() override {
        PlayerPrefs::Close();
        Gui::Uninstall();
        fs::remove_all(dir);
    }

    // Runs `frames` frames; `script[n]` runs before the events of frame n (counted from 1).
    std::shared_ptr<Texture> Run(int frames, std::map<int, std::function<void()>> script = {}) {
        int frame = 0;
        int hook = rt.AddHook(
            FrameHook::Events,
            [&](float) {
                auto it = script.find(++frame);
                if (it != script.end())
                    it->second();
            },
            -2000);
        platform::WindowOptions o;
        o.frames = frames;
        o.fixedDelta = 1.0f / 60;
        o.screenshotPath = (dir / "shot.png").string();
        EXPECT_EQ(platform::RunWindowed(rt, o), 0);
        rt.RemoveHook(hook);
        return Texture::LoadFile(o.screenshotPath);
    }

    static void Push(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    static void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
    }
    static void Key(Uint32 type, SDL_Keycode key, SDL_Scancode code) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
    // Clicks the field of `entry` at `across` of its width, types `text` and presses Enter, over six
    // frames from `at`. Clicks in the field's right half put the caret after what it holds; two
    // clicks must land apart, or the frames, quicker than a hand, make them a double click.
    static void AddTyping(std::map<int, std::function<void()>>& script, int at, const CheatableData* entry,
                          float across, const char* text) {
        auto press = [entry, across](Uint32 type) {
            Push(type, static_cast<int>(entry->fieldX + entry->fieldWidth * across),
                 static_cast<int>(entry->fieldY + entry->fieldHeight * 0.5f));
        };
        script[at] = [press] { press(SDL_MOUSEMOTION); };
        script[at + 1] = [press] { press(SDL_MOUSEBUTTONDOWN); };
        script[at + 2] = [press] { press(SDL_MOUSEBUTTONUP); };
        script[at + 3] = [text] { Type(text); };
        script[at + 4] = [] { Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN); };
        script[at + 5] = [] { Key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN); };
    }

    // Moves the pointer to (x, y) in window points, presses and releases it, over three frames from `at`.
    static void AddClick(std::map<int, std::function<void()>>& script, int at, int x, int y) {
        script[at] = [x, y] { Push(SDL_MOUSEMOTION, x, y); };
        script[at + 1] = [x, y] { Push(SDL_MOUSEBUTTONDOWN, x, y); };
        script[at + 2] = [x, y] { Push(SDL_MOUSEBUTTONUP, x, y); };
    }

    LogCapture log;
    Runtime rt;
    PressProbe* probe = nullptr;
    fs::path dir;
};

bool IsBackground(const Texture& shot, int x, int y) {
    Color c = shot.GetPixel(x, y);
    return std::abs(c.r - background.r) < 0.02f && std::abs(c.g - background.g) < 0.02f &&
           std::abs(c.b - background.b) < 0.02f;
}

} // namespace

TEST_F(CheatWindowTest, TheSmallWindowIsDrawnLastInItsCorner) {
    DebugConsole::Start(DisplayWindowType::FPS);
    std::shared_ptr<Texture> shot = Run(4);
    ASSERT_TRUE(shot);
    EXPECT_FALSE(Gui::IsRunning()); // it ended with its window
    // 250 x 150 pixels in the top-left corner.
    EXPECT_FALSE(IsBackground(*shot, 125, 75));
    EXPECT_FALSE(IsBackground(*shot, 240, 140));
    EXPECT_TRUE(IsBackground(*shot, 262, 75));
    EXPECT_TRUE(IsBackground(*shot, 125, 165));
    EXPECT_TRUE(IsBackground(*shot, 400, 600));
    EXPECT_TRUE(log.HasInfo("Gui::Start(): font rasterised at 18 px"));
}

TEST_F(CheatWindowTest, AClickOnTheFpsButtonOpensThePlayerDataAndNeverReachesTheGame) {
    Cheat* cheat = DebugConsole::Start(DisplayWindowType::FPS);
    std::map<int, std::function<void()>> script;
    AddClick(script, 3, 125, 50); // on the FPS button, below the title bar
    std::shared_ptr<Texture> shot = Run(8, script);
    ASSERT_TRUE(shot);
    EXPECT_EQ(cheat->windowType, DisplayWindowType::PlayerData);
    EXPECT_EQ(probe->presses, 0);
    // Now it covers the screen.
    EXPECT_FALSE(IsBackground(*shot, 400, 600));
}

TEST_F(CheatWindowTest, AClickBesideTheConsoleReachesTheGame) {
    Cheat* cheat = DebugConsole::Start(DisplayWindowType::FPS);
    std::map<int, std::function<void()>> script;
    AddClick(script, 3, 400, 600);
    Run(7, script);
    EXPECT_EQ(cheat->windowType, DisplayWindowType::FPS);
    EXPECT_EQ(probe->presses, 1);
}

TEST_F(CheatWindowTest, AHiddenConsoleTakesNoInput) {
    Cheat* cheat = DebugConsole::Start(DisplayWindowType::FPS);
    cheat->showAtStart = false;
    std::map<int, std::function<void()>> script;
    AddClick(script, 3, 125, 50);
    std::shared_ptr<Texture> shot = Run(7, script);
    ASSERT_TRUE(shot);
    EXPECT_EQ(probe->presses, 1);
    EXPECT_TRUE(IsBackground(*shot, 125, 75));
}

TEST_F(CheatWindowTest, AValueTypedIntoItsFieldIsStoredAndABadOneRefused) {
    Cheat* cheat = DebugConsole::Start(DisplayWindowType::PlayerData);
    cheat->playerDataInfo.Build();
    const CheatableData* level = cheat->playerDataInfo.Find("当前地图等级");
    ASSERT_NE(level, nullptr);
    std::map<int, std::function<void()>> script;
    AddTyping(script, 4, level, 0.6f, "7"); // after "1"
    AddTyping(script, 12, level, 0.9f, "x");
    Run(20, script);
    EXPECT_EQ(PlayerData::CurLevel().Value(), 17);
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", -1), 17);
    EXPECT_FALSE(level->last.accepted);
    EXPECT_EQ(level->last.message.rfind("CheatableData::ResetValue(): 当前地图等级 refused \"17x\": ", 0), 0u)
        << level->last.message;
    // The game saw neither the clicks nor the typing.
    EXPECT_EQ(probe->presses, 0);
    EXPECT_EQ(probe->typed, "");
}

TEST_F(CheatWindowTest, TheLogPanelShowsTheRecordsOfTheTypesShownInTheirColours) {
    auto redPixels = [](const Texture& shot) {
        int count = 0;
        for (int y = 230; y < 950; ++y)
            for (int x = 10; x < 530; ++x) {
                Color c = shot.GetPixel(x, y);
                count += c.r > 0.8f && c.g < 0.3f && c.b < 0.3f;
            }
        return count;
    };
    Cheat* cheat = DebugConsole::Start(DisplayWindowType::Console);
    cheat->logInfo->SetShown(LogChannel::Error, true);
    std::map<int, std::function<void()>> script;
    script[2] = [] {
        for (int i = 0; i < 5; ++i)
            Log::Error("Table::Load(): no row " + std::to_string(i));
    };
    std::shared_ptr<Texture> shown = Run(5, script);
    ASSERT_TRUE(shown);
    EXPECT_EQ(cheat->logInfo->Count(LogChannel::Error), 5);
    EXPECT_GT(redPixels(*shown), 100);

    cheat->logInfo->SetShown(LogChannel::Error, false);
    std::shared_ptr<Texture> hidden = Run(3);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(redPixels(*hidden), 0);
}
