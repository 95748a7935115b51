// Platform events as a window delivers them: SDL events queued by a test are handed to the
// platform's event translation at the start of the next frame (frame step 1), so a key or a focus
// change reaches the game through the same path as in a window.
#pragma once

#include "engine/core/Runtime.h"
#include "engine/platform/Window.h"

#include <SDL2/SDL.h>

#include <vector>

class PlatformEvents {
public:
    explicit PlatformEvents(engine::Runtime& rt) : rt_(rt) {
        hook_ = rt_.AddHook(
            engine::FrameHook::Events,
            [this](float) {
                auto events = std::move(pending_);
                pending_.clear();
                for (const SDL_Event& e : events)
                    translator_.Apply(e, rt_, metrics_);
            },
            -1000);
    }
    ~PlatformEvents() { rt_.RemoveHook(hook_); }
    PlatformEvents(const PlatformEvents&) = delete;
    PlatformEvents& operator=(const PlatformEvents&) = delete;

    // A key pressed, delivered at the next frame, which the call runs.
    void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        pending_.push_back(e);
        rt_.RunFrames(1);
    }
    // A window event (focus lost or gained, minimised, restored), delivered at the next frame.
    void Window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        pending_.push_back(e);
        rt_.RunFrames(1);
    }

private:
    engine::Runtime& rt_;
    engine::platform::InputTranslator translator_;
    engine::platform::WindowMetrics metrics_{540, 960, 540, 960};
    std::vector<SDL_Event> pending_;
    int hook_ = 0;
};
