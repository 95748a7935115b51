// The real window: SDL2 with an OpenGL 3.3 core context, the renderer, pointer/touch/key input,
// focus as app pause/resume, frame pacing and screenshots. With SDL_VIDEODRIVER=offscreen the same
// code renders real frames without a display.
//
// A window the player has turned away from (focus lost, minimised, hidden) is the app in the
// background: the runtime hears of a focus loss and a pause. A minimised or hidden window is a
// phone's background too, where the game loop stands still: its frames carry no time (they still
// deliver callbacks), a few a second. F11 and Alt+Enter toggle full screen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace engine {
class Runtime;
class GLRenderer;
} // namespace engine

namespace engine::platform {

// Where a window stands on the desktop, in points: its place and size when not full screen (nor
// maximised), and whether it is full screen.
struct WindowPlacement {
    int x = 0, y = 0;
    int width = 540, height = 960;
    bool fullScreen = false;
    bool operator==(const WindowPlacement&) const = default;
};

struct WindowOptions {
    int width = 540; // window size in points (portrait phone by default)
    int height = 960;
    std::string title = "Trayfall";
    int frames = -1;            // stop after this many frames (-1: no limit)
    double seconds = -1;        // stop after this much real time (-1: no limit)
    std::string screenshotPath; // write the last rendered frame here as PNG when the loop ends
    float fixedDelta = 0;       // > 0: every frame advances by this much instead of the measured time
    bool vsync = false;
    // When set, the window opens hidden and appears with the first frame after which this holds (at
    // the latest after a second), so that the player's first sight is a finished frame.
    std::function<bool()> showWhen;
    // Told of each pause and resume the platform causes (focus lost or gained, the app sent to the
    // background and back), before the runtime hears of it: a recording keeps them as input.
    std::function<void(bool paused)> onAppPause;
    // Where the window stood when it last closed: it opens there (at that size, full screen if it
    // was) when the place is still on a display, else centred at that size. None: centred at
    // width x height.
    std::optional<WindowPlacement> placement;
    // Told where the window stands as the loop ends, for the next start.
    std::function<void(const WindowPlacement&)> onClosed;
};

// True when SDL can be expected to open a video driver: DISPLAY or WAYLAND_DISPLAY is set, or
// SDL_VIDEODRIVER names one (such as "offscreen").
bool HasDisplay();

// "540x960" -> 540, 960. False for anything else (sizes must be 1..16384).
bool ParseWindowSize(const std::string& text, int& width, int& height);

// Opens the window, runs frames until a limit is reached or the window is closed, writes the
// screenshot and closes. 0 on success; 1 when the window or GL could not be made (logged); 2 when
// the screenshot could not be written.
int RunWindowed(Runtime& runtime, const WindowOptions& options);

// Shakes the open window from side to side for about `milliseconds` (a vibration pulse on the
// desktop). False when there is nothing to shake: no window is open, it is maximised or full screen,
// or the player asked for reduced motion.
bool ShakeWindow(int milliseconds);

// Full screen on the desktop's resolution, or back to the window. False when no window is open
// or the platform refuses (logged).
bool SetFullScreen(bool fullScreen);
bool IsFullScreen();

// Sizes the pointer needs to turn window points into screen pixels (origin bottom-left).
struct WindowMetrics {
    int windowWidth = 540, windowHeight = 960;     // points
    int drawableWidth = 540, drawableHeight = 960; // pixels
};

// What the event translation remembers between events.
struct InputTranslator {
    bool paused = false;    // away: focus lost, minimised or hidden, or the app in the background
    bool focusLost = false; // focus lost or the app in the background
    bool minimised = false; // minimised or hidden: frames carry no time
    long long activeFinger = -1; // the touch that drives the pointer
    bool mouseHeld = false;
    std::function<void(bool paused)> onAppPause; // see WindowOptions
    std::function<void()> onToggleFullScreen;    // F11, Alt+Enter
    // Applies one platform event to the runtime: pointer and keys to runtime.Input(), turning away
    // and back to SetApplicationFocus then SetApplicationPaused, quit to RequestQuit. Exposed so
    // tests can feed synthetic events.
    void Apply(const SDL_Event& event, Runtime& runtime, const WindowMetrics& metrics);

private:
    void Away(Runtime& runtime);
};

} // namespace engine::platform
