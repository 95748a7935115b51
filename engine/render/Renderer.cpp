/*
 * Gathers a frame's scene into a SceneView and counts it for headless runs. CollectScene walks the
 * node tree from each root, sorts the cameras, then lets the canvas sources fill their draw lists
 * and sorts those. NullRenderer::Render reads its statistics from that result. The view holds raw
 * component pointers, so it is good only while those components live; its vectors are reused from
 * one call to the next.
 */
#include "engine/render/Renderer.h"

#include "engine/core/Clock.h"
#include "engine/core/KindCache.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/GuiHook.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"

#include <algorithm>

namespace engine {
namespace {

GuiBackend& GuiStorage() {
    // A function-local static is built on first use, so SetGuiBackend also works from another
    // file's static initialiser.
    static GuiBackend backend;
    return backend;
}

// What the gathering asks of every component, answered once per class.
using RenderKinds = KindCache<Component, MeshRenderer, SpriteRenderer, Camera, Light, UICanvasSource>;

struct Walk {
    SceneView& out;
    RenderKinds& kinds;

    // Depth first, a node's components before its children. This scene order decides which light
    // is taken and how ties in the later sorts fall. An inactive node ends the walk for its whole
    // subtree.
    void Visit(Node* node) {
        if (!node->ActiveInHierarchy() || node->IsDestroying())
            return;
        for (const auto& c : node->Components()) {
            Component* comp = c.get();
            if (!comp->Enabled() || comp->IsDestroying())
                continue;
            uint32_t kind = kinds.Of(*comp);
            // The first matching kind wins, so a component that is both a Camera and a
            // UICanvasSource is gathered as a camera only.
            if (kind & RenderKinds::Bit<MeshRenderer>) {
                auto* mr = static_cast<MeshRenderer*>(comp);
                if (mr->mesh)
                    out.meshes.push_back(mr);
            } else if (kind & RenderKinds::Bit<SpriteRenderer>) {
                auto* sr = static_cast<SpriteRenderer*>(comp);
                if (sr->sprite)
                    out.sprites.push_back(sr);
            } else if (kind & RenderKinds::Bit<Camera>) {
                out.cameras.push_back(static_cast<Camera*>(comp));
            } else if (kind & RenderKinds::Bit<Light>) {
                if (!out.light)
                    out.light = static_cast<Light*>(comp);
            } else if (kind & RenderKinds::Bit<UICanvasSource>) {
                out.canvasSources.push_back(kinds.As<UICanvasSource>(*comp));
            }
        }
        for (size_t i = 0; i < node->ChildCount(); ++i)
            Visit(node->Child(i));
    }
};

} // namespace

void SetGuiBackend(GuiBackend backend) {
    GuiStorage() = std::move(backend);
}
GuiBackend& GetGuiBackend() {
    return GuiStorage();
}

void CollectScene(Runtime& runtime, int width, int height, SceneView& out) {
    static RenderKinds kinds;
    out.cameras.clear();
    out.light = nullptr;
    out.meshes.clear();
    out.sprites.clear();
    out.canvasSources.clear();
    Walk walk{out, kinds};
    for (const auto& root : runtime.Roots())
        walk.Visit(root.get());
    StableSortSmall(out.cameras.data(), out.cameras.data() + out.cameras.size(),
                    [](Camera* a, Camera* b) { return a->depth < b->depth; });

    // Grows but never shrinks: after a frame with five canvases, one with two leaves three spare
    // lists behind, which canvasCount excludes.
    if (out.canvases.size() < out.canvasSources.size())
        out.canvases.resize(out.canvasSources.size());
    Vector2 screen{static_cast<float>(width), static_cast<float>(height)};
    for (size_t i = 0; i < out.canvasSources.size(); ++i) {
        UIDrawList& list = out.canvases[i];
        list.Clear();
        out.canvasSources[i]->BuildUI(list, screen);
        list.Finish();
    }
    out.canvasCount = out.canvasSources.size();
    // Only the lists in use are sorted, as the spares hold stale content. From here on canvases[i]
    // need not belong to canvasSources[i].
    StableSortSmall(out.canvases.data(), out.canvases.data() + out.canvasCount,
                    [](const UIDrawList& a, const UIDrawList& b) { return a.sortOrder < b.sortOrder; });
}

void NullRenderer::Render(Runtime& runtime, int width, int height) {
    double start = MonotonicSeconds();
    CollectScene(runtime, width, height, scene_);
    stats_ = {};
    stats_.canvases = static_cast<int>(scene_.canvasCount);
    for (size_t i = 0; i < scene_.canvasCount; ++i) {
        stats_.uiDrawCalls += static_cast<int>(scene_.canvases[i].Batches().size());
        stats_.uiElements += static_cast<int>(scene_.canvases[i].Elements().size());
    }
    // Counted per camera: a mesh for which CullsLayer returns true on two cameras adds two.
    for (Camera* cam : scene_.cameras) {
        for (MeshRenderer* m : scene_.meshes)
            if (cam->CullsLayer(m->GetNode().Layer()))
                ++stats_.meshes;
        for (SpriteRenderer* s : scene_.sprites)
            if (cam->CullsLayer(s->GetNode().Layer()))
                ++stats_.sprites;
    }
    stats_.drawCalls = stats_.uiDrawCalls;
    stats_.cpuMilliseconds = (MonotonicSeconds() - start) * 1000.0;
}

} // namespace engine
