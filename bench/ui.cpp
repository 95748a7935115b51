// The UI toolkit's costs: making a window from its prefab; the UI's share of a frame (frame logic
// plus the canvases' draw lists) while a popup animates in over a normal window and once both
// stand still, with the allocations per frame and a digest of what is drawn; and batching a long
// draw list.
#include "bench/AllocationCounter.h"
#include "bench/Digest.h"
#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/Screen.h"
#include "engine/render/UIDraw.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIMaskManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace engine;
using engine::Json;

namespace {

// A transform in the prefab format, size first and position second. Inside this namespace the
// plain name Rect means this function, which hides the engine's type, so the code below has to
// write engine::Rect when it wants the type.
Json Rect(std::initializer_list<float> size, std::initializer_list<float> pos = {0, 0}) {
    return {{"type", "RectTransform"}, {"sizeDelta", Json(size)}, {"anchoredPosition", Json(pos)}};
}

// A shop-like window of 80 nodes: a frame, a title, a close button and a grid of 12 offers, each
// with a background, an icon, a name, a price row and a buy button.
Json WindowPrefab(const char* name) {
    Json offers = Json::array();
    for (int i = 0; i < 12; ++i) {
        Json buy = {
            {"name", "Buy"},
            {"transform", Rect({220, 90}, {0, -120})},
            {"components", Json::array({{{"type", "Image"}, {"fields", {{"type", "Sliced"}}}}, {{"type", "Button"}}})},
            {"children",
             Json::array({{{"name", "Label"},
                           {"transform", Rect({200, 80})},
                           {"components",
                            Json::array({{{"type", "Text"}, {"fields", {{"text", "Buy"}, {"fontSize", 40}}}}})}}})}};
        // The prices run from "100" for the first offer to "1200" for the last, so the labels hold
        // three or four digits.
        Json price = {
            {"name", "Price"},
            {"transform", Rect({200, 50}, {0, -50})},
            {"components", Json::array({{{"type", "Text"},
                                         {"fields", {{"text", std::to_string(100 * (i + 1))}, {"fontSize", 36}}}}})}};
        // Three columns and four rows, filled row by row: i % 3 is the column, i / 3 the row.
        // Offer7 is in column 1 and row 2, so it lands at x = -300 + 300 = 0 and y = 420 - 560 =
        // -140.
        offers.push_back(
            {{"name", "Offer" + std::to_string(i)},
             {"transform", Rect({260, 320}, {-300.0f + 300.0f * static_cast<float>(i % 3),
                                             420.0f - 280.0f * static_cast<float>(i / 3)})},
             {"components", Json::array({{{"type", "Image"}, {"fields", {{"type", "Sliced"}}}}})},
             {"children",
              Json::array({{{"name", "Icon"},
                            {"transform", Rect({120, 120}, {0, 60})},
                            {"components", Json::array({{{"type", "Image"}, {"fields", {{"preserveAspect", true}}}}})}},
                           {{"name", "Name"},
                            {"transform", Rect({240, 50}, {0, 140})},
                            {"components",
                             Json::array({{{"type", "Text"}, {"fields", {{"text", "Offer"}, {"fontSize", 34}}}}})}},
                           price,
                           buy})}});
    }
    // The path "Content" of the scale curve in kPopupController refers to this name, so the two
    // have to change together.
    Json content = {
        {"name", "Content"},
        {"transform", Rect({1000, 1500})},
        {"components", Json::array({{{"type", "Image"}, {"fields", {{"type", "Sliced"}}}}})},
        {"children",
         Json::array(
             {{{"name", "Title"},
               {"transform", Rect({700, 120}, {0, 680})},
               {"components", Json::array({{{"type", "Text"}, {"fields", {{"text", "Shop"}, {"fontSize", 80}}}}})}},
              {{"name", "Close"},
               {"transform", Rect({120, 120}, {440, 680})},
               {"components", Json::array({{{"type", "Image"}}, {{"type", "Button"}}})}},
              {{"name", "Ribbon"},
               {"transform", Rect({800, 160}, {0, 700})},
               {"components", Json::array({{{"type", "Image"}, {"fields", {{"type", "Sliced"}}}}})}},
              {{"name", "Coins"},
               {"transform", Rect({300, 90}, {-300, -700})},
               {"components", Json::array({{{"type", "Text"}, {"fields", {{"text", "1200"}, {"fontSize", 40}}}}})}},
              {{"name", "CoinIcon"},
               {"transform", Rect({90, 90}, {-480, -700})},
               {"components", Json::array({{{"type", "Image"}}})}},
              {{"name", "Grid"}, {"transform", Rect({1000, 1200})}, {"children", offers}}})}};
    // Anchors from 0 to 1 with a zero sizeDelta stretch the root over its parent. The 80 nodes are
    // this root, Content with its 6 children, and 12 offers of 6 nodes each: 1 + 7 + 72.
    return {
        {"name", name},
        {"transform", {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}},
        {"components", Json::array({{{"type", "CanvasGroup"}}})},
        {"children", Json::array({content})}};
}

// Counts the node itself and, by recursion, the nodes below it. A node without a "children" list
// counts as 1, and the key is tested first because a const Json must not be indexed with a key it
// lacks.
int CountNodes(const Json& j) {
    int n = 1;
    if (j.contains("children"))
        for (auto& c : j["children"])
            n += CountNodes(c);
    return n;
}

// The prefab's JSON is built once, before the loop, so the timing covers turning it into nodes and
// not the making of the JSON.
void BM_InstantiateWindowPrefab(benchmark::State& state) {
    Runtime rt;
    Screen::SetSize(1080, 1920);
    Node* canvas = Node::CreateWith<RectTransform>("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>();
    Json prefab = WindowPrefab("ShopWindow");
    uint64_t allocs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        Node* w = Prefab::Instantiate(prefab, canvas);
        // Read before the window is destroyed, so that only the instantiation's allocations are
        // added up.
        allocs += scope.Count();
        state.PauseTiming();
        // Destroying the window in each iteration keeps the canvas from filling up, which would
        // make later iterations work on a larger tree than earlier ones. The timer is paused
        // around it.
        rt.DestroyImmediate(w);
        state.ResumeTiming();
    }
    state.counters["nodes"] = CountNodes(prefab);
    state.counters["allocs/instance"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_InstantiateWindowPrefab)->Unit(benchmark::kMicrosecond);

// Overrides nothing, so it keeps the window type that UIBaseWindow gives by default.
class BenchNormal : public UIFrameWork::UIBaseWindow {};
class BenchPopup : public UIFrameWork::UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
};

// Idle is the default state because it comes first, and it has no clip. The transition gives
// neither "from" nor "mode", which AnimatorController::FromJson reads as "Any" and "If". In the
// clip, alpha reaches 1 at 0.14 s and holds there while the scale goes on until 0.36 s.
const char* kPopupController = R"({"parameters": [{"name": "show", "type": "Trigger"}],
  "layers": [{"states": [{"name": "Idle"}, {"name": "Show", "clip": {"length": 0.36, "curves": [
      {"path": "", "property": "alpha", "keys": [[0, 0, "outQuad"], [0.14, 1]]},
      {"path": "Content", "property": "scale", "keys": [[0, [0.62, 0.62, 1], "outBack"], [0.36, [1, 1, 1]]]}]}}],
    "transitions": [{"to": "Show", "conditions": [{"parameter": "show"}]}]}]})";

// A normal window with a popup over it on the canvases of the UI framework, as the game has them.
struct WindowsOnCanvases {
    // Declared first, so the runtime exists before the constructor's body creates nodes and
    // outlives the other members.
    Runtime rt;
    Animator* animator = nullptr;
    // The constructor makes three canvases, the root and two layers, so four lists are enough for
    // them. Frame() fills no more than there are.
    std::vector<UIDrawList> lists{4};
    // How many of the lists the last Frame() filled. The digest reads just these.
    size_t listCount = 0;

    // The order matters: screen size, canvases, the managers' pointers, then the windows that are
    // initialised and shown through those managers. The managers are reached through Instance(),
    // so each new scene has to point them at its own nodes; the benchmark library may call a
    // benchmark function several times while it settles on an iteration count.
    WindowsOnCanvases() {
        Screen::SetSize(1080, 1920);
        Node* root = Node::Create("UIFramework");
        Node* canvasNode = Node::CreateWith<RectTransform>("UICanvas", root);
        canvasNode->AddComponent<Canvas>();
        canvasNode->AddComponent<CanvasScaler>();
        Node::Create("EventSystem", root)->AddComponent<EventSystem>();
        // Makes a layer that fills the root canvas and has a canvas of its own. With
        // overrideSorting set, its place follows from its own order, 10 for normal windows and 20
        // for popups.
        auto layer = [&](const char* name, int order) {
            Node* n = Node::CreateWith<RectTransform>(name, canvasNode);
            static_cast<RectTransform&>(n->GetTransform()).Stretch();
            auto* c = n->AddComponent<Canvas>();
            c->overrideSorting = true;
            c->sortingOrder = order;
            return n;
        };
        Node* normal = layer("UINormal", 10);
        Node* popup = layer("UIPopup", 20);
        // Created before the popup window is instantiated, so it is the earlier child of the popup
        // layer.
        Node* mask = Node::CreateWith<RectTransform>("UIPopupMask", popup);
        static_cast<RectTransform&>(mask->GetTransform()).Stretch();
        mask->AddComponent<Image>();
        auto* masks = UIFrameWork::UIMaskManager::Instance();
        masks->imgPopupMask = mask->GetComponent<Image>();
        masks->popupMaskTr = mask;
        auto* ui = UIFrameWork::UIManager::Instance();
        ui->uiNormalTr = &static_cast<RectTransform&>(normal->GetTransform());
        ui->uiPopupTr = &static_cast<RectTransform&>(popup->GetTransform());

        std::string error;
        auto controller = AnimatorController::FromJson(Json::parse(kPopupController), &error);
        Node* n = Prefab::Instantiate(WindowPrefab("BenchNormal"), normal);
        ui->InitWindow(n->AddComponent<BenchNormal>());
        Node* p = Prefab::Instantiate(WindowPrefab("BenchPopup"), popup);
        // The animator gets its controller before the window is initialised and shown. The pointer
        // is kept so that a benchmark can replay the animation.
        animator = p->AddComponent<Animator>();
        animator->controller = controller;
        ui->InitWindow(p->AddComponent<BenchPopup>());
        ui->ShowWindow("BenchNormal");
        ui->ShowWindow("BenchPopup");
    }

    // One frame and the canvases' draw lists; returns the elements drawn.
    size_t Frame() {
        // A fixed step of 1/60 s ties the animation to the number of frames and not to the clock,
        // which the digest needs to be repeatable.
        rt.Frame(1.0f / 60.0f);
        auto canvases = Canvas::SortedCanvases();
        size_t elements = 0;
        // Canvases beyond the number of lists are left out instead of running past the vector's
        // end.
        listCount = std::min(canvases.size(), lists.size());
        for (size_t i = 0; i < listCount; ++i) {
            lists[i].Clear();
            // The size repeats the one given to Screen::SetSize in the constructor; change both
            // together.
            canvases[i]->BuildUI(lists[i], {1080, 1920});
            lists[i].Finish();
            elements += lists[i].Elements().size();
        }
        return elements;
    }
};

// Call this after the loop, when the iteration count is final, and after at least one Frame(),
// since the digest is taken from the lists that the last frame left behind. The allocations are
// averaged over the iterations.
void UIFrameCounters(benchmark::State& state, WindowsOnCanvases& scene, size_t elements, uint64_t allocs) {
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    bench::Digest digest;
    digest.AddLists(scene.lists, scene.listCount);
    state.counters["digest"] = digest.Value();
}

// The UI frame: the popup animating in (fade and scale) over the normal window.
void BM_FramePopupAnimatingOverNormalWindow(benchmark::State& state) {
    WindowsOnCanvases scene;
    int frame = 0;
    size_t elements = 0;
    uint64_t allocs = 0;
    for (auto _ : state) {
        // 20 frames are 0.33 s, a little less than the clip's 0.36 s, so Show restarts before it
        // can end. Play() comes before the allocation scope, so its allocations stay out of the
        // count, though its time is measured.
        if (++frame % 20 == 0)
            scene.animator->Play("Show"); // keep it animating in
        bench::AllocationScope scope;
        elements = scene.Frame();
        allocs += scope.Count();
    }
    // The digest is of a fixed frame of the animation, whatever the iteration count.
    scene.animator->Play("Show");
    // Ten frames bring the clip to about 0.17 s, past the last alpha key at 0.14 but before the
    // last scale key at 0.36, so the digest catches the popup while it is still scaling. These
    // frames lie outside the loop and add nothing to the time or the allocations.
    for (int i = 0; i < 10; ++i)
        scene.Frame();
    UIFrameCounters(state, scene, elements, allocs);
}
BENCHMARK(BM_FramePopupAnimatingOverNormalWindow)->Unit(benchmark::kMicrosecond);

// The same windows once the popup stands: nothing changes from frame to frame.
void BM_FrameWindowsAtRest(benchmark::State& state) {
    WindowsOnCanvases scene;
    // 60 frames are one second, well past the 0.36 s of the popup's clip.
    for (int i = 0; i < 60; ++i)
        scene.Frame();
    size_t elements = 0;
    uint64_t allocs = 0;
    for (auto _ : state) {
        bench::AllocationScope scope;
        elements = scene.Frame();
        allocs += scope.Count();
    }
    UIFrameCounters(state, scene, elements, allocs);
}
BENCHMARK(BM_FrameWindowsAtRest)->Unit(benchmark::kMicrosecond);

// Batching a list of `count` elements as a crowded screen has them: rows of panels, icons of two
// atlases and labels, overlapping within each cell, with a clipped strip.
void BM_FinishDrawList(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    auto atlasA = std::make_shared<Texture>(256, 256);
    auto atlasB = std::make_shared<Texture>(256, 256);
    auto panel = Sprite::Create(atlasA, engine::Rect{0, 0, 64, 64}, {0.5f, 0.5f}, 100, {12, 12, 12, 12});
    auto iconA = Sprite::Create(atlasA, engine::Rect{64, 0, 64, 64});
    auto iconB = Sprite::Create(atlasB, engine::Rect{0, 0, 64, 64});
    // The elements point to the sprites without owning them, so the shared pointers above have to
    // stay alive as long as the list is used.
    UIDrawList list;
    auto build = [&] {
        list.Clear();
        // Each cell adds four elements, so 200 gives 50 cells. The clip opens at cell cells / 2
        // and closes after cell cells / 2 + 20: for 50 cells, 25 to 45. A count below 164 would
        // give fewer than 41 cells, and the loop would end before the clip is popped.
        int cells = count / 4;
        for (int i = 0; i < cells; ++i) {
            if (i == cells / 2)
                list.PushClip({0, 600, 1080, 700});
            // Ten columns of 108 fill the width of 1080. Rows are 120 apart and wrap after 16, so
            // cell 165 is back at y = 0 with x = 540, on top of cell 5. With 2000 elements the
            // screen is covered about three times.
            float x = static_cast<float>((i % 10) * 108), y = static_cast<float>((i / 10) * 120 % 1920);
            UIImageDraw d;
            d.rect = {x, y, 100, 110};
            d.sprite = panel.get();
            d.type = UIImageType::Sliced;
            list.AddImage(d);
            d.rect = {x + 10, y + 30, 60, 60};
            d.type = UIImageType::Simple;
            // Every third cell takes its icon from the second atlas, so the texture changes in the
            // middle of a cell that otherwise uses the first.
            d.sprite = i % 3 == 0 ? iconB.get() : iconA.get();
            list.AddImage(d);
            d.rect = {x + 60, y + 70, 30, 30};
            d.sprite = iconA.get();
            list.AddImage(d);
            d.rect = {x + 5, y + 5, 90, 20};
            d.sprite = nullptr;
            list.AddImage(d);
            if (i == cells / 2 + 20)
                list.PopClip();
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Finish() needs a freshly filled list each time, so the list is rebuilt with the timer
        // paused and only the batching is measured.
        build();
        state.ResumeTiming();
        list.Finish();
    }
    state.counters["elements"] = static_cast<double>(list.Elements().size());
    state.counters["batches"] = static_cast<double>(list.Batches().size());
}
BENCHMARK(BM_FinishDrawList)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
