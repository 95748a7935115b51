/*
 * Opens an SDL window with an OpenGL 3.3 core context and runs the runtime's frames in it until a
 * quit is requested or a frame or time limit is reached. Two frame hooks do the window's share of
 * each frame: one polls SDL events, offers them to the GUI first and has the translator turn the
 * rest into runtime input, the other renders, captures if asked and swaps. The state of one run
 * lives in a session on the stack of the loop's function. A global pointer to that session serves
 * full screen and shaking, which do nothing and return false while no loop is running.
 */
#include "engine/platform/Window.h"

#include "engine/ui/InputField.h"

#include "engine/core/Clock.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Motion.h"
#include "engine/core/Runtime.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/GuiHook.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace engine::platform {
namespace {

// Frames a second of a minimised window: callbacks still arrive, nothing is drawn for anyone.
constexpr int MinimisedFrameRate = 10;

// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Converts window points, with y down from the top, to drawable pixels, with y up from the bottom.
// The half point added aims at the middle of the point. In an 800x600 window with a 1600x1200
// drawable, (0, 0) becomes (1, 1199). The max(1, ...) avoids a division by zero when the window
// reports no size.
Vector2 MouseToScreen(int x, int y, const WindowMetrics& m) {
    float sx = static_cast<float>(m.drawableWidth) / static_cast<float>(std::max(1, m.windowWidth));
    float sy = static_cast<float>(m.drawableHeight) / static_cast<float>(std::max(1, m.windowHeight));
    return {(static_cast<float>(x) + 0.5f) * sx,
            static_cast<float>(m.drawableHeight) - (static_cast<float>(y) + 0.5f) * sy};
}

// SDL gives finger positions as fractions of the window from its top left corner, so only the
// drawable size matters here. On a 1600x1200 drawable, (0.25, 0.25) becomes (400, 900).
Vector2 TouchToScreen(float x, float y, const WindowMetrics& m) {
    return {x * static_cast<float>(m.drawableWidth), (1.0f - y) * static_cast<float>(m.drawableHeight)};
}

} // namespace

// Merges lost focus and minimising into one paused state and reports only its changes. Minimising
// a window that then also loses focus pauses once, and the game resumes only when both flags are
// clear again. The callback runs before the runtime hears of the change.
void InputTranslator::Away(Runtime& rt) {
    bool away = focusLost || minimised;
    if (paused == away)
        return;
    paused = away;
    if (onAppPause)
        onAppPause(away);
    rt.SetApplicationFocus(!away);
    rt.SetApplicationPaused(away);
}

// Looks only at the environment and opens nothing, so a true answer does not promise that a window
// can be opened.
bool HasDisplay() {
    return EnvSet("SDL_VIDEODRIVER") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

// Reads sizes such as "1280x720" or "1280X720". Width and height are written only when both are
// valid, so a caller's defaults survive a false return.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    // Refuses a missing separator, an empty width ("x720") and an empty height ("1280x").
    if (x == std::string::npos || x == 0 || x + 1 >= text.size())
        return false;
    auto number = [](const std::string& s, int& out) {
        // Five digits are enough for 16384 and keep std::stoi from throwing on overflow. The digit
        // check below also refuses signs, spaces and a second separator, as in "1x2x3".
        if (s.empty() || s.size() > 5)
            return false;
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        out = std::stoi(s);
        return out >= 1 && out <= 16384;
    };
    int w = 0, h = 0;
    if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h))
        return false;
    width = w;
    height = h;
    return true;
}

// Turns one SDL event into runtime input. Mouse and first finger share a single pointer, so the
// state kept between events (mouseHeld, activeFinger) decides which of them may move or release
// it.
void InputTranslator::Apply(const SDL_Event& e, Runtime& rt, const WindowMetrics& m) {
    InputState& in = rt.Input();
    switch (e.type) {
    case SDL_QUIT:
        rt.RequestQuit();
        break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
        // Going to the background on a phone is treated as lost focus, so it takes the same pause
        // path as a desktop window.
        focusLost = e.type == SDL_APP_WILLENTERBACKGROUND;
        Away(rt);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focusLost = e.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            minimised = false;
            break;
        default:
            break;
        }
        // Runs for every window event, moves and resizes included; it does nothing unless the
        // paused state changed.
        Away(rt);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL can also send made-up mouse events for touches, marked SDL_TOUCH_MOUSEID. They are
        // dropped because the finger cases already drive the pointer, and one tap would otherwise
        // press twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
            break;
        mouseHeld = true;
        in.PointerDown(MouseToScreen(e.button.x, e.button.y, m));
        break;
    case SDL_MOUSEBUTTONUP:
        // A release counts only after a press that arrived here. When the GUI took the press,
        // mouseHeld is false and the game sees no stray release.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseHeld)
            break;
        mouseHeld = false;
        in.PointerUp(MouseToScreen(e.button.x, e.button.y, m));
        break;
    case SDL_MOUSEMOTION:
        // While a finger is down the mouse must not pull the shared pointer away from it.
        if (e.motion.which == SDL_TOUCH_MOUSEID || activeFinger >= 0)
            break;
        in.PointerMove(MouseToScreen(e.motion.x, e.motion.y, m));
        break;
    case SDL_FINGERDOWN:
        if (activeFinger >= 0)
            break; // only the first finger drives the pointer
        // Held until this same finger lifts; -1 stands for no finger. Other fingers' moves and
        // releases fail the comparison with it and are ignored.
        activeFinger = static_cast<long long>(e.tfinger.fingerId);
        in.PointerDown(TouchToScreen(e.tfinger.x, e.tfinger.y, m));
        break;
    case SDL_FINGERMOTION:
        if (static_cast<long long>(e.tfinger.fingerId) == activeFinger)
            in.PointerMove(TouchToScreen(e.tfinger.x, e.tfinger.y, m));
        break;
    case SDL_FINGERUP:
        if (static_cast<long long>(e.tfinger.fingerId) != activeFinger)
            break;
        activeFinger = -1;
        in.PointerUp(TouchToScreen(e.tfinger.x, e.tfinger.y, m));
        break;
    case SDL_TEXTINPUT:
        in.TextInput(e.text.text);
        break;
    case SDL_KEYDOWN: {
        SDL_Keycode k = e.key.keysym.sym;
        // Auto-repeat is let through for Enter and the editing keys, so holding Backspace goes on
        // deleting. Back, Escape, F1 and the full-screen toggles act once per press.
        bool repeat = e.key.repeat != 0;
        switch (k) {
        case SDLK_AC_BACK:
            if (!repeat)
                in.KeyPressed(Key::Back);
            break;
        case SDLK_ESCAPE:
            // The desktop's Escape stands in for the phone's back key.
            if (!repeat) {
                in.KeyPressed(Key::Escape);
                in.KeyPressed(Key::Back);
            }
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Alt+Enter toggles full screen and is never passed on as Enter, not even its repeats.
            if (e.key.keysym.mod & KMOD_ALT) {
                if (!repeat && onToggleFullScreen)
                    onToggleFullScreen();
                break;
            }
            in.KeyPressed(Key::Enter);
            break;
        case SDLK_F11:
            if (!repeat && onToggleFullScreen)
                onToggleFullScreen();
            break;
        case SDLK_BACKSPACE:
            in.KeyPressed(Key::Backspace);
            break;
        case SDLK_DELETE:
            in.KeyPressed(Key::Delete);
            break;
        case SDLK_LEFT:
            in.KeyPressed(Key::Left);
            break;
        case SDLK_RIGHT:
            in.KeyPressed(Key::Right);
            break;
        case SDLK_HOME:
            in.KeyPressed(Key::Home);
            break;
        case SDLK_END:
            in.KeyPressed(Key::End);
            break;
        case SDLK_TAB:
            in.KeyPressed(Key::Tab);
            break;
        case SDLK_F1:
            if (!repeat)
                in.KeyPressed(Key::F1);
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

namespace {

// Owns the window, the GL context and the renderer of one run. Members are filled in step by step
// while opening, and the destructor copes with a session that got only part of the way.
struct Session {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<GLRenderer> renderer;
    WindowMetrics metrics;
    InputTranslator input;
    // Set before each frame: whether that frame's render hook should read back the picture.
    bool capture = false;
    bool captured = false;
    std::vector<uint8_t> pixels;
    // Size of the picture in `pixels`, kept apart from the metrics because the window may be
    // resized after the capture.
    int capturedWidth = 0, capturedHeight = 0;
    // Set only after the GUI backend's init has run, so that shutdown is not called without it.
    bool guiStarted = false;
    bool hidden = false; // opened hidden until WindowOptions::showWhen holds
    // A shake in progress: where the window rests and when the shake ends.
    bool shaking = false;
    int restX = 0, restY = 0;
    double shakeStart = 0, shakeEnd = 0;
    // The window's place and size when last neither full screen, maximised, minimised nor shaking.
    WindowPlacement normal;

    // Skips the states whose position or size is not the one to restore later, such as the offset
    // of a shake or the area of a maximised window.
    void NotePlacement() {
        Uint32 flags = SDL_GetWindowFlags(window);
        if (shaking || hidden || (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)))
            return;
        SDL_GetWindowPosition(window, &normal.x, &normal.y);
        SDL_GetWindowSize(window, &normal.width, &normal.height);
    }

    // Joins the last normal place and size with the present full-screen state, so a window closed
    // in full screen still remembers the size it returns to.
    WindowPlacement Placement() const {
        WindowPlacement p = normal;
        p.fullScreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
        return p;
    }

    // Moves the window for the time `now`, and puts it back exactly at its resting place once the
    // shake is over. After 0.02 s the step is int(1.2) = 1, which is odd, so the window sits 4
    // points left of rest; step 0 is 4 points right.
    void StepShake(double now) {
        if (!shaking)
            return;
        if (now >= shakeEnd) {
            SDL_SetWindowPosition(window, restX, restY);
            shaking = false;
            return;
        }
        // Side to side every 1/60 s, a few points wide.
        int step = static_cast<int>((now - shakeStart) * 60.0);
        SDL_SetWindowPosition(window, restX + (step % 2 == 0 ? 4 : -4), restY);
    }

    // Window size is in points and drawable size in pixels, and they differ on high-density
    // displays: 800 points over 1600 pixels give a pixel scale of 2. Screen is updated along with
    // the metrics so that both agree.
    void UpdateMetrics() {
        SDL_GetWindowSize(window, &metrics.windowWidth, &metrics.windowHeight);
        SDL_GL_GetDrawableSize(window, &metrics.drawableWidth, &metrics.drawableHeight);
        Screen::SetSize(metrics.drawableWidth, metrics.drawableHeight);
        Screen::SetPixelScale(static_cast<float>(metrics.drawableWidth) /
                              static_cast<float>(std::max(1, metrics.windowWidth)));
    }

    void Capture() {
        pixels = renderer->ReadPixels(metrics.drawableWidth, metrics.drawableHeight);
        capturedWidth = metrics.drawableWidth;
        capturedHeight = metrics.drawableHeight;
        captured = true;
    }

    // The order matters: the GUI and the renderer go while the GL context still exists, then the
    // context, then its window. Without the explicit reset the renderer would be destroyed as a
    // member, after this body had already deleted the context.
    ~Session() {
        if (guiStarted && GetGuiBackend().shutdown)
            GetGuiBackend().shutdown();
        renderer.reset();
        if (gl)
            SDL_GL_DeleteContext(gl);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// The window of the running loop, for ShakeWindow and full screen.
Session* openSession = nullptr;

// A place is kept only while some display still shows the window's title bar corner region.
bool OnSomeDisplay(const WindowPlacement& p) {
    SDL_Rect window{p.x, p.y, std::max(1, p.width), 40};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds, overlap;
        // Asks for 40 points of overlap in width. With one display 1920 wide at x = 0, a window
        // 800 wide at x = 1880 passes and one at x = 1890 does not. A window narrower than 40
        // never passes and is centred instead.
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_IntersectRect(&window, &bounds, &overlap) &&
            overlap.w >= 40)
            return true;
    }
    return false;
}

// Builds the session in dependency order: video, GL attributes, window, context, renderer, GUI. On
// failure it returns false with the reason in `why` and leaves the cleaning up to the session's
// destructor.
bool Open(Session& s, const WindowOptions& o, std::string& why) {
    // Makes Android deliver its back button as the SDLK_AC_BACK key instead of acting on it
    // itself.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // Keeps a full-screen window in place when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // These attributes shape the window's pixel format and the context, so they must be set before
    // the window is created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    s.hidden = static_cast<bool>(o.showWhen);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, width = o.width, height = o.height;
    if (o.placement) {
        // The saved size is kept, within limits, even when the saved position is on no display and
        // the window is centred.
        width = std::clamp(o.placement->width, 1, 16384);
        height = std::clamp(o.placement->height, 1, 16384);
        if (OnSomeDisplay(*o.placement)) {
            x = o.placement->x;
            y = o.placement->y;
        }
    }
    s.window = SDL_CreateWindow(o.title.c_str(), x, y, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                    (s.hidden ? SDL_WINDOW_HIDDEN : 0));
    if (!s.window) {
        why = std::string("window: ") + SDL_GetError();
        return false;
    }
    // Read back from SDL because the position asked for may be the "centred" marker rather than a
    // coordinate. This comes before full screen is applied, so `normal` holds the windowed values.
    SDL_GetWindowPosition(s.window, &s.normal.x, &s.normal.y);
    SDL_GetWindowSize(s.window, &s.normal.width, &s.normal.height);
    if (o.placement && o.placement->fullScreen)
        SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    s.gl = SDL_GL_CreateContext(s.window);
    if (!s.gl) {
        why = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    // The swap interval and the renderer's set-up act on the current context, so it is made
    // current first.
    SDL_GL_MakeCurrent(s.window, s.gl);
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    s.renderer = std::make_unique<GLRenderer>();
    if (!s.renderer->Init(&why))
        return false;
    s.UpdateMetrics();
    if (GetGuiBackend().init) {
        GetGuiBackend().init(s.window, s.gl);
        s.guiStarted = true;
    }
    return true;
}

} // namespace

// Returns 0 after a normal run, 1 when the window cannot be opened and 2 when the screenshot
// cannot be written. It blocks until the loop is over.
int RunWindowed(Runtime& rt, const WindowOptions& o) {
    Session s;
    std::string why;
    if (!Open(s, o, why)) {
        Log::Error("platform::RunWindowed(): cannot open the window: " + why);
        return 1;
    }
    openSession = &s;
    s.input.onAppPause = o.onAppPause;
    s.input.onToggleFullScreen = [] { SetFullScreen(!IsFullScreen()); };
    // Input fields ask for the platform's text input (and place the candidate window) while edited.
    TextInput::SetHooks({[&s](Rect area) {
                             // The reverse of the mouse conversion: from drawable pixels with y up
                             // to window points with y down. With a 1600x1200 drawable in an
                             // 800x600 window, an area at y = 100 and 50 high gets its top at
                             // (1200 - 100 - 50) * 0.5 = 525.
                             float sx = static_cast<float>(s.metrics.windowWidth) / std::max(1, s.metrics.drawableWidth);
                             float sy = static_cast<float>(s.metrics.windowHeight) / std::max(1, s.metrics.drawableHeight);
                             SDL_Rect r{static_cast<int>(area.x * sx),
                                        static_cast<int>((s.metrics.drawableHeight - area.y - area.height) * sy),
                                        static_cast<int>(area.width * sx), static_cast<int>(area.height * sy)};
                             SDL_SetTextInputRect(&r);
                             SDL_StartTextInput();
                         },
                         [] { SDL_StopTextInput(); }});
    // Both hooks hold references to this function's locals, so they must be removed before it
    // returns.
    int eventsHook = rt.AddHook(
        FrameHook::Events,
        [&s, &rt](float) {
            s.UpdateMetrics();
            s.StepShake(MonotonicSeconds());
            SDL_Event e;
            GuiBackend& gui = GetGuiBackend();
            while (SDL_PollEvent(&e)) {
                bool taken = gui.processEvent && gui.processEvent(e);
                if (e.type == SDL_WINDOWEVENT) {
                    // Refreshed within the loop so that pointer events later in the same batch are
                    // converted with the new size.
                    s.UpdateMetrics();
                    s.NotePlacement();
                }
                // The GUI may take pointer and keys, never quit or focus.
                if (taken && e.type != SDL_QUIT && e.type != SDL_WINDOWEVENT)
                    continue;
                s.input.Apply(e, rt, s.metrics);
            }
        },
        -1000);
    double opened = MonotonicSeconds();
    int renderHook = rt.AddHook(
        FrameHook::Render,
        [&s, &rt, &o, opened](float) {
            s.renderer->Render(rt, s.metrics.drawableWidth, s.metrics.drawableHeight);
            // Reads the picture before the swap, since the back buffer's content is undefined
            // afterwards.
            if (s.capture)
                s.Capture();
            // A hidden window appears once showWhen agrees, or after one second at the latest so
            // that it cannot stay invisible. `hidden` is true only when showWhen was given, so the
            // call never meets an empty function. Showing comes before the swap, which then
            // presents the frame just drawn.
            if (s.hidden && (o.showWhen() || MonotonicSeconds() - opened > 1.0)) {
                SDL_ShowWindow(s.window);
                s.hidden = false;
            }
            SDL_GL_SwapWindow(s.window);
        },
        1000);

    double start = MonotonicSeconds();
    double last = start;
    double elapsed = 0;
    int frame = 0;
    while (!rt.QuitRequested()) {
        // A negative frame or second limit means no limit.
        if (o.frames >= 0 && frame >= o.frames)
            break;
        if (o.seconds >= 0 && elapsed >= o.seconds)
            break;
        double now = MonotonicSeconds();
        float delta = o.fixedDelta > 0 ? o.fixedDelta : static_cast<float>(now - last);
        // Updated while minimised too, so the first frame after restoring does not receive the
        // whole absence as its delta.
        last = now;
        if (s.input.minimised)
            delta = 0; // the phone's background: the loop stands still
        elapsed += delta;
        // Predicts the last frame, because the picture must be captured while that frame is drawn.
        // With frames = 3 it is frame 2; with seconds = 1 and a fixed delta of 0.25 it is the
        // fourth frame, where elapsed reaches 1.
        bool lastFrame = (o.frames >= 0 && frame == o.frames - 1) || (o.seconds >= 0 && elapsed >= o.seconds);
        s.capture = !o.screenshotPath.empty() && lastFrame;
        rt.Frame(delta);
        ++frame;
        int fps = s.input.minimised ? MinimisedFrameRate : rt.TargetFrameRate();
        // With a fixed delta, game time does not depend on the clock, so frames run without this
        // wait.
        if (fps > 0 && o.fixedDelta <= 0) {
            // The whole wait asleep: waking a little late costs less than spinning a core through
            // the last millisecond of every frame, and the next frame's measured delta takes it in.
            double wait = now + 1.0 / fps - MonotonicSeconds();
            // The wait counts from the start of the frame: at 60 frames a second, a frame that
            // took 5 ms sleeps about 11.7 ms. A frame over its budget does not sleep.
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    rt.RemoveHook(eventsHook);
    rt.RemoveHook(renderHook);
    TextInput::SetHooks({});
    // Passing the end time itself takes the branch that ends the shake, which returns the window
    // to its resting place before it closes.
    if (s.shaking)
        s.StepShake(s.shakeEnd);
    // Cleared before onClosed, so full-screen or shake calls from that callback do nothing. The
    // window itself still exists, which Placement needs to read its flags.
    openSession = nullptr;
    if (o.onClosed)
        o.onClosed(s.Placement());

    int result = 0;
    if (!o.screenshotPath.empty()) {
        // The loop ended before a predicted last frame (the window was closed): draw what stands.
        if (!s.captured) {
            s.renderer->Render(rt, s.metrics.drawableWidth, s.metrics.drawableHeight);
            s.Capture();
        }
        Texture shot(s.capturedWidth, s.capturedHeight);
        // Copies four bytes a pixel, limited to the smaller of the two buffers.
        std::memcpy(shot.Pixels(), s.pixels.data(),
                    std::min(s.pixels.size(), static_cast<size_t>(s.capturedWidth) * s.capturedHeight * 4));
        // The default framebuffer's alpha is not the picture's; the file is opaque.
        for (size_t i = 3; i < s.pixels.size(); i += 4)
            shot.Pixels()[i] = 255;
        if (!shot.WritePng(o.screenshotPath)) {
            Log::Error("platform::RunWindowed(): cannot write the screenshot " + o.screenshotPath);
            result = 2;
        } else {
            Log::Info("platform::RunWindowed(): screenshot written to " + o.screenshotPath);
        }
    }
    return result;
}

bool SetFullScreen(bool fullScreen) {
    Session* s = openSession;
    if (!s)
        return false;
    // The desktop variant covers the screen at its present resolution instead of switching the
    // display mode.
    if (SDL_SetWindowFullscreen(s->window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Error(std::string("platform::SetFullScreen(): ") + SDL_GetError());
        return false;
    }
    // Brings Screen up to date at once rather than at the next events step.
    s->UpdateMetrics();
    return true;
}

bool IsFullScreen() {
    Session* s = openSession;
    return s && (SDL_GetWindowFlags(s->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Returns false without shaking when no loop runs, the time is not positive, reduced motion is on,
// or the window is full screen or maximised.
bool ShakeWindow(int milliseconds) {
    Session* s = openSession;
    if (!s || milliseconds <= 0 || Motion::Reduced())
        return false;
    if (SDL_GetWindowFlags(s->window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED))
        return false;
    double now = MonotonicSeconds();
    // The resting place is read only when no shake is running; during one, the current position is
    // already offset and would become the new rest.
    if (!s->shaking) {
        SDL_GetWindowPosition(s->window, &s->restX, &s->restY);
        s->shaking = true;
        s->shakeStart = now;
    }
    // A second call can lengthen a shake but not shorten it: 300 ms asked at 10.0 s and 100 ms at
    // 10.1 s still end at 10.3 s.
    s->shakeEnd = std::max(s->shakeEnd, now + milliseconds / 1000.0);
    s->StepShake(now);
    return true;
}

} // namespace engine::platform
