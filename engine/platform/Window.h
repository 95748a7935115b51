// The real window: SDL2 with an OpenGL 3.3 core context, the renderer, pointer/touch/key input,
// focus as app pause/resume, frame pacing and screenshots. With SDL_VIDEODRIVER=offscreen the same
// code renders real frames without a display.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace engine {
class Runtime;
class GLRenderer;
} // namespace engine

namespace engine::platform {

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
// desktop). False when there is nothing to shake: no window is open, or it is maximised or full screen.
bool ShakeWindow(int milliseconds);

// Sizes the pointer needs to turn window points into screen pixels (origin bottom-left).
struct WindowMetrics {
    int windowWidth = 540, windowHeight = 960;     // points
    int drawableWidth = 540, drawableHeight = 960; // pixels
};

// What the event translation remembers between events.
struct InputTranslator {
    bool paused = false;
    long long activeFinger = -1; // the touch that drives the pointer
    bool mouseHeld = false;
    std::function<void(bool paused)> onAppPause; // see WindowOptions
    // Applies one platform event to the runtime: pointer and keys to runtime.Input(), focus to
    // SetApplicationPaused, quit to RequestQuit. Exposed so tests can feed synthetic events.
    void Apply(const SDL_Event& event, Runtime& runtime, const WindowMetrics& metrics);
};

} // namespace engine::platform
