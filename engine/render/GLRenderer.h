// The OpenGL 3.3 core renderer. Needs a current context (the window makes one); every GL object it
// creates belongs to that context.
#pragma once

#include "engine/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GLRenderer : public Renderer {
public:
    GLRenderer();
    ~GLRenderer() override;

    // Compiles the shaders and makes the shadow map. False (with the reason) when the context
    // cannot serve; the renderer must not be used then.
    bool Init(std::string* error = nullptr);
    void Render(Runtime& runtime, int width, int height) override;
    // The default framebuffer's pixels as RGBA rows from the top down (call before the swap).
    std::vector<uint8_t> ReadPixels(int width, int height) const;
    void SetShadowMapSize(int size);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
