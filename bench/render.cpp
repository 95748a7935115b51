// Renderer costs on the software rasteriser (SDL offscreen driver, Mesa llvmpipe), 540 x 960:
// a board of 90 item meshes on a floor with a background sprite and one canvas of 60 images and
// 20 texts, still or with every item turning. Reports the renderer's CPU time per frame (GL commands issued, not waited for), the
// whole frame with the rasteriser's work, the draw calls, and the cost of a 30-character CJK label
// (shaping, glyph rasterising and atlas upload) the first time and once cached. The renderer's
// allocations per frame are counted.
#include "bench/AllocationCounter.h"
#include "bench/OffscreenGl.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/UIDraw.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

using namespace engine;

namespace {

// The size in pixels of the context and of each render. The camera's view is derived from H, and
// the canvas rectangles are laid out to fit inside it.
constexpr int W = 540, H = 960;
const char* kCjkLabel = "今日は良い天気ですね一緒に公園へ散歩に行きませんか楽しい時間"; // 30 characters

// Created on the first call and kept until the program ends, so the benchmarks share one context
// and one renderer, including any setting changed on it. Callers test ok before using the
// renderer.
bench::OffscreenGl& Context() {
    static bench::OffscreenGl gl(W, H);
    return gl;
}

class BoardCanvas : public Component, public UICanvasSource {
public:
    // Must be filled before the first BuildUI, which takes an index modulo its size. The draws get
    // raw pointers, so the canvas keeps the sprites alive.
    std::vector<std::shared_ptr<Sprite>> sprites;
    void BuildUI(UIDrawList& list, Vector2) override {
        // 60 icons in a grid of 6 x 10 and 20 labels across them, as a busy screen has.
        for (int i = 0; i < 60; ++i) {
            UIImageDraw d;
            // Image 7 is in column 1, row 1, at (105, 130). The last one ends at (515, 920), still
            // inside the 540 x 960 screen.
            d.rect = {20.0f + (i % 6) * 85.0f, 40.0f + (i / 6) * 90.0f, 70, 70};
            d.sprite = sprites[static_cast<size_t>(i) % sprites.size()].get();
            // Images 0, 3, 6 and so on are sliced, 20 of the 60, so both ways of drawing an image
            // are exercised in alternation.
            d.type = i % 3 == 0 ? UIImageType::Sliced : UIImageType::Simple;
            list.AddImage(d);
        }
        static const char* labels[] = {"Level 12", "×3", "1,250", "<size=30>$</size>20.00", "Start"};
        for (int i = 0; i < 20; ++i) {
            UITextDraw t;
            // Four columns and five rows, placed over the image grid. The last label spans x 410
            // to 530 and y 780 to 820.
            t.rect = {20.0f + (i % 4) * 130.0f, 60.0f + (i / 4) * 180.0f, 120, 40};
            // Five strings over four columns, so each is used four times and the text shifts by
            // one column from row to row. One of them carries a size tag, which brings rich text
            // into the measurement.
            t.text = labels[i % 5];
            t.style.fontSize = 24;
            t.style.color = Color::White();
            t.style.alignment = TextAnchor::MiddleCenter;
            list.AddText(t);
        }
    }
};

// The scene shared by the board benchmarks. rt is declared first, so the Runtime exists before the
// constructor body creates nodes; items keeps plain pointers for turning the meshes later.
struct Board {
    Runtime rt;
    std::vector<Node*> items;
    // `sphereSegments` 0 makes every item a cube (12 triangles) to show what geometry costs the driver.
    explicit Board(int sphereSegments = 24) {
        Node* cn = Node::Create("Main Camera");
        cn->SetTag("MainCamera");
        cn->GetTransform().SetPosition({0, 20, 0});
        // A quarter turn about x points the camera straight down at the board from y = 20.
        cn->GetTransform().SetEulerAngles({90, 0, 0});
        // Half the visible height: 960 / 200 = 4.8, so 9.6 units span 960 pixels, or 100 pixels
        // per unit.
        cn->AddComponent<Camera>()->orthographicSize = H / 200.0f;
        Node* sun = Node::Create("Sun");
        // Light falls steeply at a slant, so shadows land beside the items and not directly
        // beneath them.
        sun->GetTransform().SetRotation(
            Quaternion::FromToRotation(Vector3::Forward(), Vector3{0.4f, -1, 0.3f}.Normalized()));
        sun->AddComponent<Light>();

        auto bgTex = std::make_shared<Texture>(270, 480);
        bgTex->Fill({0.85f, 0.8f, 0.7f, 1});
        Node* bg = Node::Create("Background");
        bg->GetTransform().SetPosition({0, -1, 0});
        bg->GetTransform().SetEulerAngles({90, 0, 0});
        auto* bgr = bg->AddComponent<SpriteRenderer>();
        // At 50 pixels per unit the 270 x 480 texture measures 5.4 x 9.6 units, exactly the
        // camera's view. It lies flat at y = -1, beneath the other meshes.
        bgr->sprite = Sprite::FromTexture(bgTex, 50);
        bgr->receiveShadows = true;

        Node* floor = Node::Create("Plane");
        floor->GetTransform().SetLocalScale({0.54f, 1, 0.6f});
        auto* fr = floor->AddComponent<MeshRenderer>();
        fr->mesh = Mesh::Plane();
        fr->GetMaterial().SetMainColor({0.6f, 0.65f, 0.75f, 1});
        fr->castShadows = false;

        // Items share these three meshes, 30 to each. With 24 segments the third sphere gets 24 *
        // 2 / 3 = 16; with 0 the list is cubes of 0.6, 0.6 and 0.5.
        std::shared_ptr<Mesh> shapes[] = {
            sphereSegments ? Mesh::Sphere(0.35f, sphereSegments) : Mesh::Cube(0.6f), Mesh::Cube(0.6f),
            sphereSegments ? Mesh::Sphere(0.3f, sphereSegments * 2 / 3) : Mesh::Cube(0.5f)};
        for (int i = 0; i < 90; ++i) {
            Node* item = Node::Create("Item" + std::to_string(i));
            items.push_back(item);
            // Nine columns and ten rows. Item 40 is in column 4, row 4, at x = 0, y = 0.7, z =
            // -0.3. As 9 is a multiple of 3, the items of a column share one height and one mesh.
            item->GetTransform().SetPosition({-2.2f + (i % 9) * 0.55f, 0.4f + (i % 3) * 0.3f, -2.5f + (i / 9) * 0.55f});
            item->GetTransform().SetEulerAngles({i * 7.0f, i * 13.0f, 0});
            auto* r = item->AddComponent<MeshRenderer>();
            r->mesh = shapes[i % 3];
            // The remainders by 5 and by 4 combine into 20 different colours, so neighbouring
            // items do not share their material values.
            r->GetMaterial().SetMainColor({0.3f + (i % 5) * 0.15f, 0.8f - (i % 4) * 0.15f, 0.4f, 1});
            // Only item 40, near the middle of the board, gets a non-zero outline factor.
            r->GetMaterial().SetFloat("_OutlineFactor", i == 40 ? 0.1f : 0.0f);
        }

        auto atlas = std::make_shared<Texture>(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                atlas->SetPixel(x, y, {x / 255.0f, y / 255.0f, 0.5f, 1});
        auto* canvas = Node::Create("Canvas")->AddComponent<BoardCanvas>();
        // Sixteen cells of 64 x 64 cut from one texture: sprite 5 starts at (64, 64). The images
        // therefore differ in their rectangle and not in their texture. The border of 12 on each
        // side is what the sliced images use.
        for (int i = 0; i < 16; ++i)
            canvas->sprites.push_back(Sprite::Create(atlas, Rect{(i % 4) * 64.0f, (i / 4) * 64.0f, 64, 64},
                                                     {0.5f, 0.5f}, 100, {12, 12, 12, 12}));
    }
};

// The figures are those of the last frame rendered, not sums over the run.
void Counters(benchmark::State& state, const RenderStats& s) {
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["uiDrawCalls"] = s.uiDrawCalls;
    state.counters["meshDrawCalls"] = s.meshDrawCalls;
    state.counters["shadowDrawCalls"] = s.shadowDrawCalls;
    state.counters["spriteDrawCalls"] = s.spriteDrawCalls;
    state.counters["canvases"] = s.canvases;
}

// Times the Render call alone. Waiting for the rasteriser, swapping and turning the items all
// happen with the clock paused.
void BM_RendererCpuPerFrame(benchmark::State& state) {
    bench::OffscreenGl& gl = Context();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Board board(static_cast<int>(state.range(0)));
    bool moving = state.range(1) != 0;
    gl.renderer->Render(board.rt, W, H); // uploads once
    // Waits for the work of the first frame, so it does not run on into the first timed one.
    glFinish();
    uint64_t allocs = 0;
    for (auto _ : state) {
        if (moving) {
            state.PauseTiming();
            for (Node* item : board.items)
                item->GetTransform().Rotate({0, 1, 0});
            state.ResumeTiming();
        }
        // Opened after the items have turned and read straight after Render, so the count covers
        // the render call and not the work around it.
        bench::AllocationScope scope;
        gl.renderer->Render(board.rt, W, H);
        allocs += scope.Count();
        // The queue is drained before the next frame, or that frame's commands could wait behind
        // this one's and inflate its time.
        state.PauseTiming();
        glFinish();
        SDL_GL_SwapWindow(gl.window);
        state.ResumeTiming();
    }
    Counters(state, gl.renderer->Stats());
    // The renderer's own reading for the last frame only, unlike the benchmark's time, which is a
    // mean over the iterations.
    state.counters["rendererCpuMs"] = gl.renderer->Stats().cpuMilliseconds;
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
// {sphere segments (0: cubes), whether the items turn every frame (the shadow map is drawn anew)}.
BENCHMARK(BM_RendererCpuPerFrame)->Args({24, 0})->Args({0, 0})->Args({24, 1})->Args({0, 1})->Unit(benchmark::kMillisecond);

// The renderer's own share: gathering the scene and building and batching the canvas, as the
// GL renderer does before it issues commands (the null renderer does exactly that much).
void BM_SceneGatherAndCanvasBuild(benchmark::State& state) {
    Board board;
    NullRenderer null;
    // One frame ahead of the loop, so first-time work is left out of both the time and the
    // allocations per frame.
    null.Render(board.rt, W, H);
    uint64_t allocs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        null.Render(board.rt, W, H);
        allocs += scope.Count();
    }
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.counters["uiDrawCalls"] = null.Stats().uiDrawCalls;
    state.counters["uiElements"] = null.Stats().uiElements;
}
BENCHMARK(BM_SceneGatherAndCanvasBuild)->Unit(benchmark::kMillisecond);

// Unlike BM_RendererCpuPerFrame, the swap and glFinish are inside the timed part, so the figure
// includes the rasteriser's work.
void BM_FrameWithSoftwareRasteriser(benchmark::State& state) {
    bench::OffscreenGl& gl = Context();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Board board;
    gl.renderer->SetShadowMapSize(static_cast<int>(state.range(0)));
    // An untimed frame after the change of size, so the first frame with the new shadow map is not
    // measured.
    gl.renderer->Render(board.rt, W, H);
    glFinish();
    for (auto _ : state) {
        gl.renderer->Render(board.rt, W, H);
        SDL_GL_SwapWindow(gl.window);
        glFinish();
    }
    Counters(state, gl.renderer->Stats());
    // The renderer outlives this benchmark through Context(), so the size is put back for whatever
    // runs next.
    gl.renderer->SetShadowMapSize(2048);
}
// By the shadow map's size.
BENCHMARK(BM_FrameWithSoftwareRasteriser)->Arg(2048)->Arg(1024)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_CjkLabelFirstTime(benchmark::State& state) {
    UITextDraw t;
    t.rect = {0, 0, 500, 80};
    t.text = kCjkLabel;
    t.style.fontSize = 28;
    UIDrawList list;
    for (auto _ : state) {
        state.PauseTiming();
        // Cleared before each iteration with the clock paused. Without this only the first pass
        // would shape and rasterise the label, and the rest would measure the cached case.
        TextEngine::ClearCaches();
        list.Clear();
        state.ResumeTiming();
        list.AddText(t);
        list.Finish();
    }
    // Six indices, two triangles, make one glyph's quad, so 180 indices count as 30 glyphs. Only
    // the first element is read; an empty list reports 0.
    state.counters["glyphs"] = static_cast<double>(list.Elements().empty() ? 0 : list.Elements()[0].indexCount / 6);
}
BENCHMARK(BM_CjkLabelFirstTime)->Unit(benchmark::kMicrosecond);

void BM_CjkLabelCached(benchmark::State& state) {
    UITextDraw t;
    t.rect = {0, 0, 500, 80};
    t.text = kCjkLabel;
    t.style.fontSize = 28;
    UIDrawList list;
    // Fills the text caches before timing. The loop begins with Clear, so this copy of the label
    // is not part of what is measured.
    list.AddText(t);
    for (auto _ : state) {
        list.Clear();
        list.AddText(t);
        list.Finish();
    }
}
BENCHMARK(BM_CjkLabelCached)->Unit(benchmark::kMicrosecond);

// Draws the label alone, with the same text, font size and box size as the two benchmarks above,
// so the results differ by the renderer's work and not by the text.
class LabelCanvas : public Component, public UICanvasSource {
public:
    void BuildUI(UIDrawList& list, Vector2) override {
        UITextDraw t;
        t.rect = {20, 400, 500, 80};
        t.text = kCjkLabel;
        t.style.fontSize = 28;
        list.AddText(t);
    }
};

// The same first-time label drawn by the GL renderer: shaping, rasterising and the atlas upload.
void BM_CjkLabelFirstTimeWithUpload(benchmark::State& state) {
    bench::OffscreenGl& gl = Context();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Runtime rt;
    Node::Create("Canvas")->AddComponent<LabelCanvas>();
    for (auto _ : state) {
        state.PauseTiming();
        // Forces the glyphs to be made and uploaded again in each iteration. The glFinish after it
        // settles earlier GL work before the clock resumes.
        TextEngine::ClearCaches();
        glFinish();
        state.ResumeTiming();
        gl.renderer->Render(rt, W, H);
        // Inside the timed part on purpose: GL only queues the upload and the draw, and this waits
        // until both are done.
        glFinish();
    }
}
BENCHMARK(BM_CjkLabelFirstTimeWithUpload)->Unit(benchmark::kMicrosecond);

void BM_CjkLabelCachedWithDraw(benchmark::State& state) {
    bench::OffscreenGl& gl = Context();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Runtime rt;
    Node::Create("Canvas")->AddComponent<LabelCanvas>();
    // Caches the glyphs ahead of the loop. The loop then times the same render and glFinish as the
    // first-time benchmark, so the difference between the two is the cost of a new label.
    gl.renderer->Render(rt, W, H);
    for (auto _ : state) {
        gl.renderer->Render(rt, W, H);
        glFinish();
    }
}
BENCHMARK(BM_CjkLabelCachedWithDraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
