#include "engine/render/Renderer.h"

#include "engine/core/Clock.h"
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
    static GuiBackend backend;
    return backend;
}

struct Walk {
    SceneView& out;
    std::vector<std::pair<UICanvasSource*, size_t>> sources; // with scene order

    void Visit(Node* node) {
        if (!node->ActiveInHierarchy() || node->IsDestroying())
            return;
        for (const auto& c : node->Components()) {
            Component* comp = c.get();
            if (!comp->Enabled() || comp->IsDestroying())
                continue;
            if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
                if (mr->mesh)
                    out.meshes.push_back(mr);
            } else if (auto* sr = dynamic_cast<SpriteRenderer*>(comp)) {
                if (sr->sprite)
                    out.sprites.push_back(sr);
            } else if (auto* cam = dynamic_cast<Camera*>(comp)) {
                out.cameras.push_back(cam);
            } else if (auto* light = dynamic_cast<Light*>(comp)) {
                if (!out.light)
                    out.light = light;
            } else if (auto* src = dynamic_cast<UICanvasSource*>(comp)) {
                sources.push_back({src, sources.size()});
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
    out.cameras.clear();
    out.light = nullptr;
    out.meshes.clear();
    out.sprites.clear();
    Walk walk{out, {}};
    for (const auto& root : runtime.Roots())
        walk.Visit(root.get());
    std::stable_sort(out.cameras.begin(), out.cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });

    if (out.canvases.size() < walk.sources.size())
        out.canvases.resize(walk.sources.size());
    Vector2 screen{static_cast<float>(width), static_cast<float>(height)};
    for (size_t i = 0; i < walk.sources.size(); ++i) {
        UIDrawList& list = out.canvases[i];
        list.Clear();
        walk.sources[i].first->BuildUI(list, screen);
        list.Finish();
    }
    out.canvasCount = walk.sources.size();
    std::stable_sort(out.canvases.begin(), out.canvases.begin() + static_cast<std::ptrdiff_t>(out.canvasCount),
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
