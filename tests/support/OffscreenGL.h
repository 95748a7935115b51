// A real OpenGL 3.3 core context without a display (SDL's offscreen driver unless SDL_VIDEODRIVER
// names another) and the renderer on it, for tests that check drawn pixels.
#pragma once

#include "engine/render/GLRenderer.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

struct OffscreenGL {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<engine::GLRenderer> renderer;

    // False, with the reason, when no context could be made.
    bool Open(int width, int height, std::string& why) {
        if (!std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = SDL_GetError();
            return false;
        }
        video = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window)
            gl = SDL_GL_CreateContext(window);
        if (!gl) {
            why = SDL_GetError();
            return false;
        }
        renderer = std::make_unique<engine::GLRenderer>();
        return renderer->Init(&why);
    }
    ~OffscreenGL() {
        renderer.reset(); // while its context is current
        if (gl)
            SDL_GL_DeleteContext(gl);
        if (window)
            SDL_DestroyWindow(window);
        if (video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    bool video = false;
};
