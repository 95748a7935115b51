/*
 * Checks the window layer from its plain helpers up to a running loop. The first tests call the
 * size parser and the display check directly. The Translate fixture then feeds hand-built SDL
 * events to one InputTranslator and reads the result from the Runtime's input state, so it needs
 * no window. The Windowed fixture calls RunWindowed on a real Runtime, mostly on SDL's offscreen
 * driver, with hooks that push events into SDL's queue or sample state at chosen frames. What
 * happened is then read from probes, listeners, the clock and the saved screenshot.
 */
#include "engine/platform/Window.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Motion.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>

using namespace engine;
using namespace engine::platform;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts them back.
class EnvGuard {
public:
    // A null `value` removes the variable, which is not the same as setting it to an empty string.
    void Set(const char* name, const char* value) {
        Save(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Copies the text into a std::string because the pointer from getenv may stop being valid once
    // setenv or unsetenv changes that variable. nullopt records that the variable did not exist,
    // as distinct from existing with empty text.
    void Save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Either case of the letter x separates the numbers. Both must be present, above zero and free of
// stray characters, and 99999 shows that there is an upper limit as well.
TEST(WindowSize, ParsesWidthByHeight) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    } cases[] = {{"540x960", true, 540, 960}, {"1080X1920", true, 1080, 1920}, {"x960", false, 0, 0},
                 {"540x", false, 0, 0},       {"540*960", false, 0, 0},        {"0x10", false, 0, 0},
                 {"-5x10", false, 0, 0},      {"99999x10", false, 0, 0},       {"12ax10", false, 0, 0}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(ParseWindowSize(c.text, w, h), c.ok) << c.text;
        // The outputs are compared only after a successful parse, so the test fixes nothing about
        // what w and h hold after a failure.
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

TEST(WindowDisplay, AnyOfTheThreeVariablesMeansADisplay) {
    EnvGuard env;
    // All three are cleared first, otherwise the display of the machine running the test would
    // decide the answers below.
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", nullptr);
    EXPECT_FALSE(HasDisplay());
    env.Set("SDL_VIDEODRIVER", "offscreen");
    EXPECT_TRUE(HasDisplay());
    env.Set("SDL_VIDEODRIVER", nullptr);
    env.Set("DISPLAY", ":0");
    EXPECT_TRUE(HasDisplay());
    // With the driver variable gone and DISPLAY empty, WAYLAND_DISPLAY is the only one of the
    // three left with text.
    env.Set("DISPLAY", "");
    env.Set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(HasDisplay());
}

// One translator lives through a whole test, so what an earlier event left behind, such as the
// finger that owns the pointer or the paused state, affects how later ones are read.
class Translate : public ::testing::Test {
protected:
    void SetUp() override {
        metrics = {540, 960, 1080, 1920}; // a high-density screen: 2 pixels per point
        rt.AddPauseListener([this](bool p) { pauses.push_back(p); });
    }
    // Motion and button events keep their position in different members of the SDL_Event union, so
    // the type decides which one is filled. `which` is the mouse's id; SDL_TOUCH_MOUSEID there
    // marks a mouse event that SDL made from a touch.
    SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.which = which;
        }
        return e;
    }
    // SDL gives finger positions as fractions of the window, 0 to 1 from the top left, not in
    // points as for the mouse.
    SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    SDL_Event KeyDown(SDL_Keycode k, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    SDL_Event Window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    void Apply(const SDL_Event& e) { tr.Apply(e, rt, metrics); }
    InputState& In() { return rt.Input(); }

    Runtime rt;
    InputTranslator tr;
    WindowMetrics metrics;
    std::vector<bool> pauses;
};

// The pointer lands on the centre of the point that was hit. At 2 pixels per point, (10, 20)
// becomes (10.5 * 2, 20.5 * 2) = (21, 41) from the top, and y is then flipped to 1920 - 41 = 1879.
// The last point, (539, 959), gives (1079, 1).
TEST_F(Translate, MouseBecomesThePointerInScreenPixelsFromTheBottom) {
    Apply(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20));
    EXPECT_TRUE(In().pointerHeld);
    EXPECT_TRUE(In().pointerPressed);
    EXPECT_EQ(In().pointerPosition, (Vector2{21, 1920 - 41}));
    Apply(Mouse(SDL_MOUSEMOTION, 270, 480));
    EXPECT_EQ(In().pointerPosition, (Vector2{541, 1920 - 961}));
    Apply(Mouse(SDL_MOUSEBUTTONUP, 539, 959));
    EXPECT_FALSE(In().pointerHeld);
    EXPECT_TRUE(In().pointerReleased);
    EXPECT_EQ(In().pointerPosition, (Vector2{1079, 1}));
}

// Fractions scale by the pixel size with y flipped: (0.5, 0.25) gives 0.5 * 1080 = 540 and 0.75 *
// 1920 = 1440. Finger 7 keeps the pointer until it lifts itself.
TEST_F(Translate, FirstTouchDrivesThePointerAndMouseCopiesOfTouchesAreIgnored) {
    Apply(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
    EXPECT_TRUE(In().pointerHeld);
    EXPECT_EQ(In().pointerPosition, (Vector2{540, 1440}));
    Apply(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));
    Apply(Finger(SDL_FINGERMOTION, 8, 0.1f, 0.1f));
    Apply(Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID));
    EXPECT_EQ(In().pointerPosition, (Vector2{540, 1440})) << "second finger and synthesized mouse ignored";
    Apply(Finger(SDL_FINGERMOTION, 7, 0.25f, 0.5f));
    EXPECT_EQ(In().pointerPosition, (Vector2{270, 960}));
    // Lifting a finger that does not own the pointer must not release it.
    Apply(Finger(SDL_FINGERUP, 8, 0.1f, 0.1f));
    EXPECT_TRUE(In().pointerHeld);
    Apply(Finger(SDL_FINGERUP, 7, 0.25f, 0.5f));
    EXPECT_FALSE(In().pointerHeld);
    EXPECT_TRUE(In().pointerReleased);
}

// Seven key events give six keys. The first Escape counts as both Escape and Back, its repeat adds
// nothing, the Android back key adds the second Back, and Backspace counts twice.
TEST_F(Translate, KeysAndTextReachTheInput) {
    Apply(KeyDown(SDLK_ESCAPE));
    Apply(KeyDown(SDLK_ESCAPE, true));
    Apply(KeyDown(SDLK_AC_BACK));
    Apply(KeyDown(SDLK_BACKSPACE));
    Apply(KeyDown(SDLK_BACKSPACE, true));
    Apply(KeyDown(SDLK_LEFT));
    // A letter key adds no Key of its own; typed characters arrive through SDL_TEXTINPUT as UTF-8.
    Apply(KeyDown(SDLK_a));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "Ж");
    Apply(text);
    std::vector<Key> expected = {Key::Escape, Key::Back, Key::Back, Key::Backspace, Key::Backspace, Key::Left};
    EXPECT_EQ(In().keysPressed, expected) << "held editing keys repeat, back does not";
    EXPECT_EQ(In().textTyped, "Ж");
}

// Three signals of going away, two lost focuses and one move to the background, make a single
// pause, and two gained focuses make a single resume.
TEST_F(Translate, FocusPausesAndResumesOnceEach) {
    Apply(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    Apply(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    SDL_Event bg{};
    bg.type = SDL_APP_WILLENTERBACKGROUND;
    Apply(bg);
    Apply(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    Apply(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Apply(quit);
    EXPECT_TRUE(rt.QuitRequested());
}

TEST_F(Translate, TurningAwayIsFocusLostOrMinimisedAndComingBackNeedsBoth) {
    std::vector<std::string> told;
    // Both listeners write to one list, so the order between focus and pause calls can be checked
    // too.
    rt.AddFocusListener([&](bool focused) { told.push_back(focused ? "focus" : "no focus"); });
    rt.AddPauseListener([&](bool paused) { told.push_back(paused ? "pause" : "resume"); });
    Apply(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(tr.minimised);
    // The window is already away by now, so minimising changes the flag but tells the listeners
    // nothing new.
    Apply(Window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(tr.minimised);
    Apply(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(tr.paused) << "a minimised window is still away";
    Apply(Window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_FALSE(tr.minimised);
    // Hiding and showing make a second full round, which accounts for the last four of the eight
    // entries.
    Apply(Window(SDL_WINDOWEVENT_HIDDEN));
    Apply(Window(SDL_WINDOWEVENT_SHOWN));
    EXPECT_EQ(told, (std::vector<std::string>{"no focus", "pause", "focus", "resume", "no focus", "pause", "focus",
                                              "resume"}))
        << "the focus change comes before its pause";
    EXPECT_TRUE(rt.ApplicationFocused());
    EXPECT_FALSE(rt.ApplicationPaused());
}

// The first F11 and Alt+Enter make the two toggles. The plain Return that follows is the only one
// to reach the input as Enter.
TEST_F(Translate, F11AndAltEnterToggleFullScreenAndAltEnterIsNoEnter) {
    int toggles = 0;
    tr.onToggleFullScreen = [&] { ++toggles; };
    Apply(KeyDown(SDLK_F11));
    Apply(KeyDown(SDLK_F11, true));
    SDL_Event altEnter = KeyDown(SDLK_RETURN);
    altEnter.key.keysym.mod = KMOD_LALT;
    Apply(altEnter);
    Apply(KeyDown(SDLK_RETURN));
    EXPECT_EQ(toggles, 2) << "a held F11 toggles once";
    EXPECT_EQ(In().keysPressed, (std::vector<Key>{Key::Enter}));
}

// Counts frames and remembers the frame the pointer went down.
class FrameProbe : public Component {
public:
    // Raised before the press is checked, so pressedAt counts frames from 1, and -1 means that no
    // press was seen.
    int updates = 0;
    int pressedAt = -1;
    Vector2 pressedWhere;
    void Update() override {
        ++updates;
        if (Input::GetMouseButtonDown()) {
            pressedAt = updates;
            pressedWhere = Input::PointerPosition();
        }
    }
};

// A driver already named in the environment is kept, so these tests can also be run on a visible
// screen. The process id in the folder name keeps test processes running side by side from
// deleting each other's files.
class Windowed : public ::testing::Test {
protected:
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's compiler keeps allocations it never frees; they are not this code's leaks.
    __lsan::ScopedDisabler driverAllocations;
#endif
    void SetUp() override {
        if (!std::getenv("SDL_VIDEODRIVER"))
            env.Set("SDL_VIDEODRIVER", "offscreen");
        dir = fs::path(::testing::TempDir()) / ("window_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
    }
    EnvGuard env;
    fs::path dir;
};

TEST_F(Windowed, RunsTheFramesFeedsEventsAndWritesTheLastFrame) {
    Runtime rt;
    Node* camNode = Node::Create("Main Camera");
    camNode->GetTransform().SetEulerAngles({90, 0, 0});
    auto* cam = camNode->AddComponent<Camera>();
    cam->backgroundColor = {1, 0.5f, 0, 1};
    auto* probe = Node::Create("Probe")->AddComponent<FrameProbe>();
    // A click arrives through SDL's own queue before the third frame's events are read.
    rt.AddHook(
        FrameHook::Events,
        [&](float) {
            // Two updates are done only while the third frame is starting, so the click is pushed
            // exactly once and the probe sees it in update 3.
            if (probe->updates != 2)
                return;
            SDL_Event e{};
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = 100;
            e.button.y = 50;
            SDL_PushEvent(&e);
        },
        -2000);

    WindowOptions o;
    o.width = 200;
    o.height = 300;
    o.frames = 4;
    // A fixed step makes the clock independent of the machine's speed: four frames give exactly
    // 4/60 s.
    o.fixedDelta = 1.0f / 60;
    o.screenshotPath = (dir / "shot.png").string();
    ASSERT_EQ(RunWindowed(rt, o), 0);
    EXPECT_EQ(probe->updates, 4);
    EXPECT_EQ(probe->pressedAt, 3);
    // Here a point is one pixel, so the half-point shift to the centre gives 100.5 and 300 - 50.5
    // = 249.5.
    EXPECT_EQ(probe->pressedWhere, (Vector2{100.5f, 300 - 50.5f}));
    EXPECT_NEAR(rt.Time().unscaledTime, 4.0 / 60, 1e-6);

    std::string why;
    auto shot = Texture::LoadFile(dir / "shot.png", &why);
    ASSERT_TRUE(shot) << why;
    EXPECT_EQ(shot->Width(), 200);
    EXPECT_EQ(shot->Height(), 300);
    // Nothing in the scene is drawable, so the middle pixel is the camera's background. The
    // tolerance covers 8-bit rounding, as 0.5 can only be stored as something like 128/255 =
    // 0.502.
    Color c = shot->GetPixel(100, 150);
    EXPECT_NEAR(c.r, 1, 0.01f);
    EXPECT_NEAR(c.g, 0.5f, 0.01f);
    EXPECT_NEAR(c.b, 0, 0.01f);
}

// The 30 seconds are only an upper bound. The frame that asks to quit is still finished and
// counted, no third one starts, and the screenshot is written all the same. No size is given, so
// the picture also shows the default of 540 x 960.
TEST_F(Windowed, AQuitRequestEndsTheLoopAndTheShotShowsWhatStands) {
    Runtime rt;
    Node::Create("Camera")->AddComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
    rt.AddHook(FrameHook::Animate, [&](float) {
        if (Time::FrameCount() == 2)
            rt.RequestQuit();
    });
    WindowOptions o;
    o.seconds = 30;
    o.screenshotPath = (dir / "quit.png").string();
    ASSERT_EQ(RunWindowed(rt, o), 0);
    EXPECT_EQ(rt.Time().frameCount, 2u);
    auto shot = Texture::LoadFile(dir / "quit.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Width(), 540);
    EXPECT_EQ(shot->Height(), 960);
    EXPECT_NEAR(shot->GetPixel(10, 10).b, 1, 0.01f);
}

// Pushes `event` into SDL's queue when the frame about to run is `frame` (1-based), before the
// window reads its events.
int PushAt(Runtime& rt, uint64_t frame, SDL_Event event) {
    // When the Events hooks run, frameCount does not yet include the frame that is starting, hence
    // the + 1. The event is held by value, so the caller's copy may go, but `rt` is held by
    // reference. The lambda is mutable because SDL_PushEvent takes a non-const pointer.
    return rt.AddHook(
        FrameHook::Events,
        [&rt, frame, event](float) mutable {
            if (rt.Time().frameCount + 1 == frame)
                SDL_PushEvent(&event);
        },
        -2000);
}

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// The minimise is read in frame 2 and the restore in frame 4, so frames 2 and 3 still run but with
// a delta of 0, and frame 4 already has its full step again.
TEST_F(Windowed, FramesOfAMinimisedWindowCarryNoTime) {
    Runtime rt;
    std::vector<float> deltas;
    rt.AddHook(FrameHook::Animate, [&](float) { deltas.push_back(rt.Time().unscaledDeltaTime); });
    PushAt(rt, 2, WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    PushAt(rt, 4, WindowEvent(SDL_WINDOWEVENT_RESTORED));
    WindowOptions o;
    o.frames = 5;
    o.fixedDelta = 1.0f / 60;
    ASSERT_EQ(RunWindowed(rt, o), 0);
    EXPECT_EQ(deltas, (std::vector<float>{1.0f / 60, 0, 0, 1.0f / 60, 1.0f / 60}));
    EXPECT_TRUE(rt.ApplicationFocused());
}

TEST_F(Windowed, OpensWhereItWasLeftAndTellsWhereItStandsWhenItCloses) {
    Runtime rt;
    SDL_Event f11{};
    f11.type = SDL_KEYDOWN;
    f11.key.keysym.sym = SDLK_F11;
    PushAt(rt, 2, f11);
    bool fullAtFrame3 = false;
    // F11 is pushed in frame 2, so frame 3 is looked at, while the window is still open.
    rt.AddHook(FrameHook::Animate, [&](float) {
        if (rt.Time().frameCount == 3)
            fullAtFrame3 = IsFullScreen();
    });
    // Stays empty unless onClosed is called, so a missing call fails the test before the values
    // are read.
    std::optional<WindowPlacement> closed;
    WindowOptions o;
    o.frames = 3;
    o.fixedDelta = 1.0f / 60;
    o.placement = WindowPlacement{40, 30, 300, 200, false};
    o.onClosed = [&](const WindowPlacement& p) { closed = p; };
    ASSERT_EQ(RunWindowed(rt, o), 0);
    ASSERT_TRUE(closed);
    // The window closes in full screen, yet the size it reports is the windowed one it would go
    // back to.
    EXPECT_EQ(closed->width, 300) << "the saved size, not the default 540 x 960";
    EXPECT_EQ(closed->height, 200);
    EXPECT_TRUE(fullAtFrame3) << "F11 went full screen";
    EXPECT_TRUE(closed->fullScreen);
    EXPECT_FALSE(SetFullScreen(true)) << "no window is open any more";
}

TEST_F(Windowed, AShakeIsLeftOutUnderReducedMotion) {
    Runtime rt;
    std::vector<bool> shook;
    // ShakeWindow is called from a hook so that a window is open at that moment. Reduced motion is
    // switched off again before the second call, which also leaves it off for the tests that
    // follow.
    rt.AddHook(FrameHook::Animate, [&](float) {
        Motion::SetReduced(true);
        shook.push_back(ShakeWindow(100));
        Motion::SetReduced(false);
        shook.push_back(ShakeWindow(100));
    });
    WindowOptions o;
    o.frames = 1;
    o.fixedDelta = 1.0f / 60;
    ASSERT_EQ(RunWindowed(rt, o), 0);
    EXPECT_EQ(shook, (std::vector<bool>{false, true}));
}

// A driver that cannot start ends the run before its first frame, with exit code 1 and a single
// error line.
TEST_F(Windowed, NoVideoDriverFailsWithItsReason) {
    env.Set("SDL_VIDEODRIVER", "no-such-driver");
    std::vector<std::string> errors;
    int id = Log::AddListener([&](LogChannel ch, const std::string& line) {
        if (ch == LogChannel::Error)
            errors.push_back(line);
    });
    Runtime rt;
    WindowOptions o;
    o.frames = 1;
    EXPECT_EQ(RunWindowed(rt, o), 1);
    // The listener holds a reference to the local `errors`, so it must be removed before the test
    // returns.
    Log::RemoveListener(id);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix; the words after it come from SDL and are left
    // open.
    EXPECT_EQ(errors[0].rfind("platform::RunWindowed(): cannot open the window: SDL video: ", 0), 0u) << errors[0];
    EXPECT_EQ(rt.Time().frameCount, 0u);
}

} // namespace
