// The renderer: one place that turns the scene into a frame, in passes
//   1. 3D meshes for each camera (by depth): shadow map from the directional light, lit meshes,
//      selection outlines;
//   2. world-space sprites (background, flipbook bursts), by sorting order then back to front;
//   3. UI canvases by sort order (see UIDraw.h);
//   4. the immediate-mode GUI hook (GuiHook.h).
// The scene is gathered the same way by every back-end: the GL renderer draws it, the null
// renderer (headless runs) only gathers and counts, and never touches GL.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/UIDraw.h"

#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Runtime;
class Camera;
class Light;
class MeshRenderer;
class SpriteRenderer;

struct RenderStats {
    int drawCalls = 0;       // every draw of the frame
    int shadowDrawCalls = 0; // of them, into the shadow map
    int meshDrawCalls = 0;   // lit meshes and outlines
    int spriteDrawCalls = 0;
    int uiDrawCalls = 0;
    int canvases = 0;
    int uiElements = 0;
    int meshes = 0;             // mesh renderers drawn (over all cameras)
    int sprites = 0;            // sprite renderers drawn
    double cpuMilliseconds = 0; // time spent in Render (GL commands issued, not waited for)
};

// What a frame draws, gathered from the active, enabled components of the scene.
struct SceneView {
    std::vector<Camera*> cameras; // by depth
    Light* light = nullptr;       // the first active directional light
    std::vector<MeshRenderer*> meshes;
    std::vector<SpriteRenderer*> sprites; // scene order
    std::vector<UIDrawList> canvases;     // finished, by sort order
    size_t canvasCount = 0;               // lists in use (the vector keeps spares for reuse)
    std::vector<UICanvasSource*> canvasSources; // that filled them, in scene order
};

// Gathers the scene of `runtime` for a target of `width` x `height` pixels.
void CollectScene(Runtime& runtime, int width, int height, SceneView& out);

// A stable insertion sort for the short lists a frame orders (cameras, canvases, sprites), where
// std::stable_sort would ask for a buffer on every call.
template <class T, class Less> void StableSortSmall(T* first, T* last, Less less) {
    for (T* i = first; i != last; ++i)
        for (T* j = i; j != first && less(*j, *(j - 1)); --j)
            std::swap(*j, *(j - 1));
}

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Render(Runtime& runtime, int width, int height) = 0;
    const RenderStats& Stats() const { return stats_; }
    const SceneView& LastScene() const { return scene_; }

protected:
    SceneView scene_;
    RenderStats stats_;
};

// Gathers and counts like the GL renderer, draws nothing.
class NullRenderer : public Renderer {
public:
    void Render(Runtime& runtime, int width, int height) override;
};

} // namespace engine
