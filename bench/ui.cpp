// The UI toolkit's costs: making a window from its prefab, and the UI's share of a frame while a
// popup animates in over a normal window (frame logic plus the canvases' draw lists).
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

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> allocations{0};
} // namespace

// The counting operators pair malloc with free; GCC cannot see that through inlined containers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

using namespace engine;
using engine::Json;

namespace {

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
        Json price = {
            {"name", "Price"},
            {"transform", Rect({200, 50}, {0, -50})},
            {"components", Json::array({{{"type", "Text"},
                                         {"fields", {{"text", std::to_string(100 * (i + 1))}, {"fontSize", 36}}}}})}};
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
    return {
        {"name", name},
        {"transform", {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}},
        {"components", Json::array({{{"type", "CanvasGroup"}}})},
        {"children", Json::array({content})}};
}

int CountNodes(const Json& j) {
    int n = 1;
    if (j.contains("children"))
        for (auto& c : j["children"])
            n += CountNodes(c);
    return n;
}

void BM_InstantiateWindowPrefab(benchmark::State& state) {
    Runtime rt;
    Screen::SetSize(1080, 1920);
    Node* canvas = Node::CreateWith<RectTransform>("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>();
    Json prefab = WindowPrefab("ShopWindow");
    uint64_t allocs = 0;
    for (auto _ : state) {
        uint64_t before = allocations.load();
        Node* w = Prefab::Instantiate(prefab, canvas);
        allocs += allocations.load() - before;
        state.PauseTiming();
        rt.DestroyImmediate(w);
        state.ResumeTiming();
    }
    state.counters["nodes"] = CountNodes(prefab);
    state.counters["allocs/instance"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_InstantiateWindowPrefab)->Unit(benchmark::kMicrosecond);

class BenchNormal : public UIFrameWork::UIBaseWindow {};
class BenchPopup : public UIFrameWork::UIBaseWindow {
public:
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
};

const char* kPopupController = R"({"parameters": [{"name": "show", "type": "Trigger"}],
  "layers": [{"states": [{"name": "Idle"}, {"name": "Show", "clip": {"length": 0.36, "curves": [
      {"path": "", "property": "alpha", "keys": [[0, 0, "outQuad"], [0.14, 1]]},
      {"path": "Content", "property": "scale", "keys": [[0, [0.62, 0.62, 1], "outBack"], [0.36, [1, 1, 1]]]}]}}],
    "transitions": [{"to": "Show", "conditions": [{"parameter": "show"}]}]}]})";

void BM_FramePopupAnimatingOverNormalWindow(benchmark::State& state) {
    Runtime rt;
    Screen::SetSize(1080, 1920);
    Node* root = Node::Create("UIFramework");
    Node* canvasNode = Node::CreateWith<RectTransform>("UICanvas", root);
    canvasNode->AddComponent<Canvas>();
    canvasNode->AddComponent<CanvasScaler>();
    Node::Create("EventSystem", root)->AddComponent<EventSystem>();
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
    auto* animator = p->AddComponent<Animator>();
    animator->controller = controller;
    ui->InitWindow(p->AddComponent<BenchPopup>());
    ui->ShowWindow("BenchNormal");
    ui->ShowWindow("BenchPopup");

    std::vector<UIDrawList> lists(4);
    int frame = 0;
    size_t elements = 0;
    for (auto _ : state) {
        if (++frame % 20 == 0)
            animator->Play("Show"); // keep it animating in
        rt.Frame(1.0f / 60.0f);
        auto canvases = Canvas::SortedCanvases();
        elements = 0;
        for (size_t i = 0; i < canvases.size() && i < lists.size(); ++i) {
            lists[i].Clear();
            canvases[i]->BuildUI(lists[i], {1080, 1920});
            lists[i].Finish();
            elements += lists[i].Elements().size();
        }
    }
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_FramePopupAnimatingOverNormalWindow)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
