// An OpenGL 3.3 core context on SDL's offscreen driver (Mesa's software rasteriser without a
// display) and a GL renderer in it, made once per program for the benchmarks that draw.
#pragma once

#include "engine/render/GLRenderer.h"
#include "engine/render/Screen.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>

namespace bench {

struct OffscreenGl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<engine::GLRenderer> renderer;
    bool ok = false;

    OffscreenGl(int width, int height) {
        if (!std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL);
        if (!window)
            return;
        context = SDL_GL_CreateContext(window);
        if (!context)
            return;
        SDL_GL_SetSwapInterval(0);
        renderer = std::make_unique<engine::GLRenderer>();
        ok = renderer->Init();
        engine::Screen::SetSize(width, height);
    }
};

} // namespace bench
