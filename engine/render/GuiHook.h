// The seam for the immediate-mode GUI (the debug console). Its module fills these in; the window
// calls `init` once its GL context exists, offers every platform event to `processEvent` before
// the game sees it, and the renderer calls `render` after the UI canvases, last in the frame.
#pragma once

#include <functional>

struct SDL_Window;
union SDL_Event;

namespace engine {

struct GuiBackend {
    std::function<void(SDL_Window* window, void* glContext)> init;
    std::function<bool(const SDL_Event& event)> processEvent; // true: the GUI took the event
    std::function<void(int width, int height)> render;
    std::function<void()> shutdown;
};

void SetGuiBackend(GuiBackend backend);
GuiBackend& GetGuiBackend();

} // namespace engine
