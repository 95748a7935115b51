// The renderer end to end on a real GL context (SDL's offscreen driver on the software rasteriser):
// a glTF model on a floor casting a shadow, a selected model with its outline, a sprite, a sliced
// panel and text in six scripts with a size tag. Pixels are checked where each element must be.
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/UIGuideMaskShader.h"
#include "tests/engine/render/GltfBuilder.h"
#include "tests/support/OffscreenGL.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int W = 540, H = 960;

std::shared_ptr<Texture> Solid(int w, int h, Color c) {
    auto t = std::make_shared<Texture>(w, h);
    t->Fill(c);
    return t;
}

struct Line {
    std::string text;
    Rect rect;
};

class PanelCanvas : public Component, public UICanvasSource {
public:
    std::shared_ptr<Sprite> panel;
    std::vector<Line> lines;
    Rect panelRect{20, 20, 500, 420};
    void BuildUI(UIDrawList& list, Vector2) override {
        UIImageDraw img;
        img.rect = panelRect;
        img.sprite = panel.get();
        img.type = UIImageType::Sliced;
        list.AddImage(img);
        for (const Line& l : lines) {
            UITextDraw t;
            t.rect = l.rect;
            t.text = l.text;
            t.style.fontSize = 26;
            t.style.color = Color::White();
            t.style.alignment = TextAnchor::MiddleLeft;
            list.AddText(t);
        }
    }
};

class OffscreenScene : public ::testing::Test {
protected:
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's compiler keeps allocations it never frees; they are not this code's leaks.
    __lsan::ScopedDisabler driverAllocations;
#endif
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(context.Open(W, H, why)) << why;
        dir = fs::path(::testing::TempDir()) / ("scene_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Screen::SetSize(W, H);
    }
    void TearDown() override {
        Model::ClearCache();
        fs::remove_all(dir);
    }

    // Pixel at x, y with y up from the bottom, as the camera's screen points run.
    Color At(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    }
    static float Brightness(Color c) {
        return (c.r + c.g + c.b) / 3;
    }
    // Rows (bottom-up) of `r` holding pixels brighter than `level`: count and extent.
    void Ink(const Rect& r, float level, int& count, int& height) const {
        count = 0;
        int lo = 1 << 30, hi = -1;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x)
                if (Brightness(At(x, y)) > level) {
                    ++count;
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
        height = hi < 0 ? 0 : hi - lo + 1;
    }

    OffscreenGL context;
    std::unique_ptr<GLRenderer>& renderer = context.renderer;
    fs::path dir;
    std::vector<uint8_t> pixels;
};

TEST_F(OffscreenScene, EveryElementShowsWhereItMust) {
    Runtime rt;
    // Camera above the x-z plane: 1 unit is 100 pixels, the screen centre is the origin.
    Node* camNode = Node::Create("Main Camera");
    camNode->SetTag("MainCamera");
    camNode->GetTransform().SetPosition({0, 20, 0});
    camNode->GetTransform().SetEulerAngles({90, 0, 0});
    auto* cam = camNode->AddComponent<Camera>();
    cam->orthographicSize = H / 200.0f;
    cam->backgroundColor = {0.1f, 0.1f, 0.15f, 1};
    auto toScreen = [&](Vector3 w) {
        Vector3 s = cam->WorldToScreenPoint(w);
        return std::pair<int, int>{static_cast<int>(s.x), static_cast<int>(s.y)};
    };

    Vector3 lightDir = Vector3{0.6f, -1.0f, 0.5f}.Normalized();
    Node* sun = Node::Create("Sun");
    sun->GetTransform().SetRotation(Quaternion::FromToRotation(Vector3::Forward(), lightDir));
    sun->AddComponent<Light>()->shadowStrength = 0.6f;

    // Background: a sprite lying on the ground that receives shadows.
    Node* bg = Node::Create("Background");
    bg->GetTransform().SetPosition({0, -1, 0});
    bg->GetTransform().SetEulerAngles({90, 0, 0});
    auto* bgr = bg->AddComponent<SpriteRenderer>();
    bgr->sprite = Sprite::FromTexture(Solid(54, 96, {0.85f, 0.8f, 0.7f, 1}), 10);
    bgr->receiveShadows = true;

    // Floor of 3 x 3 units.
    Node* floor = Node::Create("Plane");
    floor->GetTransform().SetPosition({0, 0, 1});
    floor->GetTransform().SetLocalScale({0.3f, 1, 0.3f});
    auto* fr = floor->AddComponent<MeshRenderer>();
    fr->mesh = Mesh::Plane();
    fr->GetMaterial().SetMainColor({0.55f, 0.6f, 0.7f, 1});
    fr->castShadows = false;

    // Two instances of one glTF cube: one on the floor, one selected with its outline.
    gltftest::Options o;
    o.color[0] = 0.9f;
    o.color[1] = 0.15f;
    o.color[2] = 0.1f;
    o.nodeName = "Body";
    gltftest::WriteFile((dir / "cube.glb").string(), gltftest::Glb(gltftest::Cube(), o));
    auto model = Model::Load(dir / "cube.glb");
    ASSERT_TRUE(model);
    Node* onFloor = model->Instantiate();
    onFloor->GetTransform().SetPosition({0, 0.5f, 1.5f});
    Node* selected = model->Instantiate();
    selected->GetTransform().SetPosition({-1.6f, 0.5f, 3.4f});
    selected->Find("Root/Body")->GetComponent<MeshRenderer>()->SetFloatOnAll("_OutlineFactor", 0.1f);

    // A world sprite.
    Node* spriteNode = Node::Create("Burst");
    spriteNode->GetTransform().SetPosition({1.6f, 0.2f, 3.8f});
    spriteNode->GetTransform().SetEulerAngles({90, 0, 0});
    auto* sr = spriteNode->AddComponent<SpriteRenderer>();
    sr->sprite = Sprite::FromTexture(Solid(8, 8, {0.1f, 0.8f, 0.2f, 1}), 10);
    sr->sortingOrder = 1;

    // The canvas: a sliced panel with a white border and text lines.
    auto panelTex = std::make_shared<Texture>(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            bool border = x < 8 || y < 8 || x >= 16 || y >= 16;
            panelTex->SetPixel(x, y, border ? Color{1, 1, 1, 1} : Color{0.12f, 0.12f, 0.16f, 1});
        }
    panelTex->filter = FilterMode::Point; // a tiny picture stretched far: keep its edges crisp
    auto* canvas = Node::Create("Canvas")->AddComponent<PanelCanvas>();
    canvas->panel = Sprite::Create(panelTex, Rect{0, 0, 24, 24}, {0.5f, 0.5f}, 100, {8, 8, 8, 8});
    const char* texts[] = {"Hello, world",  "こんにちは、世界", "안녕하세요 세계",
                           "简体中文 你好", "繁體中文 您好",    "Привет, мир"};
    for (int i = 0; i < 6; ++i)
        canvas->lines.push_back({texts[i], Rect{40, 380 - i * 50.0f, 460, 44}});
    canvas->lines.push_back({"<size=48>Big</size> small", Rect{40, 40, 460, 60}});

    renderer->Render(rt, W, H);
    pixels = renderer->ReadPixels(W, H);
    {
        Texture shot(W, H);
        std::memcpy(shot.Pixels(), pixels.data(), pixels.size());
        for (size_t i = 3; i < pixels.size(); i += 4)
            shot.Pixels()[i] = 255;
        fs::path png = fs::path(::testing::TempDir()) / "trayfall_render_scene.png";
        ASSERT_TRUE(shot.WritePng(png));
        std::printf("scene written to %s\n", png.string().c_str());
    }

    // The cube on the floor is red and lit from above.
    auto [cx, cy] = toScreen({0, 1, 1.5f});
    Color cube = At(cx, cy);
    EXPECT_GT(cube.r, 0.5f);
    EXPECT_LT(cube.g, 0.35f);

    // Its shadow falls on the floor away from the light; the other side of the floor stays lit.
    auto [sx, sy] = toScreen({0.8f, 0, 1.7f});
    auto [lx, ly] = toScreen({-0.9f, 0, 1.7f});
    Color shadowed = At(sx, sy), lit = At(lx, ly);
    EXPECT_LT(Brightness(shadowed), Brightness(lit) * 0.75f) << "shadow " << shadowed << " lit " << lit;
    EXPECT_GT(lit.b, lit.r) << "the floor's own colour";

    // The background receives the selected cube's shadow too.
    auto [bx, by] = toScreen({-1.6f + 0.9f, -1, 3.4f + 0.75f});
    auto [ox, oy] = toScreen({-1.6f - 0.9f, -1, 3.4f});
    EXPECT_LT(Brightness(At(bx, by)), Brightness(At(ox, oy)) * 0.8f);

    // The selected cube: red inside, outline colour just past its edge.
    auto [ix, iy] = toScreen({-1.6f, 1, 3.4f});
    EXPECT_GT(At(ix, iy).r, 0.5f);
    EXPECT_LT(At(ix, iy).g, 0.35f);
    auto [ex, ey] = toScreen({-1.6f - 0.55f, 1, 3.4f});
    Color edge = At(ex, ey);
    EXPECT_GT(edge.r, 0.8f);
    EXPECT_GT(edge.g, 0.7f);
    EXPECT_LT(edge.b, 0.45f) << edge;
    auto [nx, ny] = toScreen({-1.6f + 0.55f, 1, 3.4f});
    EXPECT_GT(At(nx, ny).g, 0.7f) << "on every side";

    // The sprite.
    auto [gx, gy] = toScreen({1.6f, 0.2f, 3.8f});
    Color green = At(gx, gy);
    EXPECT_GT(green.g, 0.7f);
    EXPECT_LT(green.r, 0.3f);

    // The sliced panel: white border of 8 pixels, dark middle.
    EXPECT_GT(Brightness(At(23, 200)), 0.95f);
    EXPECT_GT(Brightness(At(300, 436)), 0.95f);
    EXPECT_LT(Brightness(At(32, 200)), 0.3f) << "the border stays 8 pixels wide";

    // Each line of text leaves ink inside its own rectangle.
    int smallHeight = 0;
    for (int i = 0; i < 6; ++i) {
        int count = 0, height = 0;
        Ink(canvas->lines[static_cast<size_t>(i)].rect, 0.6f, count, height);
        EXPECT_GT(count, 150) << texts[i];
        EXPECT_GE(height, 14) << texts[i];
        if (i == 0)
            smallHeight = height;
    }
    int bigCount = 0, bigHeight = 0;
    Ink({40, 40, 90, 60}, 0.6f, bigCount, bigHeight);
    EXPECT_GT(bigHeight, smallHeight * 1.4f) << "the size tag enlarges its word";

    const RenderStats& st = renderer->Stats();
    EXPECT_EQ(st.uiDrawCalls, 2) << "panel atlas and glyph atlas";
    EXPECT_EQ(st.meshes, 3);
    EXPECT_GT(st.shadowDrawCalls, 0);
}

// A full-screen guide mask over a plain background: the GL shader draws what the C++ mirror says.
class GuideMaskCanvas : public Component, public UICanvasSource {
public:
    Material material{UIGuideMaskShader::Name};
    void BuildUI(UIDrawList& list, Vector2) override {
        UIImageDraw img;
        img.rect = {0, 0, static_cast<float>(W), static_cast<float>(H)};
        img.material = &material;
        list.AddImage(img);
    }
};

TEST_F(OffscreenScene, TheGuideMaskShaderDrawsTheHighlightFromItsFourValues) {
    Runtime rt;
    Node* camNode = Node::Create("Main Camera");
    camNode->SetTag("MainCamera");
    auto* cam = camNode->AddComponent<Camera>();
    const Color background{0.3f, 0.75f, 0.4f, 1};
    cam->backgroundColor = background;
    auto* canvas = Node::Create("Guide")->AddComponent<GuideMaskCanvas>();
    canvas->material.SetFloat("_EXTENX", 90);
    canvas->material.SetFloat("_EXTENY", 50);
    canvas->material.SetVector("_Center", {270, 300, 0, 0});
    canvas->material.SetFloat("_Silder", 70);
    canvas->material.SetColor("_Color", {0.05f, 0.05f, 0.2f, 0.75f});

    renderer->Render(rt, W, H);
    pixels = renderer->ReadPixels(W, H);
    auto params = UIGuideMaskShader::FromMaterial(canvas->material);
    auto expected = [&](int x, int y) {
        Color c = UIGuideMaskShader::Shade({x + 0.5f, y + 0.5f}, params);
        return Color::Lerp(background, {c.r, c.g, c.b, 1}, c.a);
    };
    struct Probe {
        const char* where;
        int x, y;
    } probes[] = {{"the hole's middle", 270, 300},        {"inside the box beyond the circle", 350, 300},
                  {"the glow over the circle", 270, 377}, {"the soft edge", 365, 300},
                  {"far from the target", 60, 900},       {"the corner outside", 362, 352}};
    for (const auto& p : probes) {
        Color got = At(p.x, p.y), want = expected(p.x, p.y);
        EXPECT_NEAR(got.r, want.r, 0.03f) << p.where;
        EXPECT_NEAR(got.g, want.g, 0.03f) << p.where;
        EXPECT_NEAR(got.b, want.b, 0.03f) << p.where;
    }
    EXPECT_NEAR(At(270, 300).g, background.g, 0.01f) << "the target shows through";
    EXPECT_LT(Brightness(At(60, 900)), Brightness(background) * 0.5f) << "the rest is dimmed";
    EXPECT_GT(At(270, 377).r, 0.75f) << "a warm glow rings the hole";

    // The circle shrinks: a point that was in the hole is dimmed.
    canvas->material.SetFloat("_Silder", 20);
    renderer->Render(rt, W, H);
    pixels = renderer->ReadPixels(W, H);
    EXPECT_LT(Brightness(At(270, 370)), Brightness(background) * 0.5f);
}

// A board seen from above: a key light from the side for the highlights, shadows cast almost
// straight down so that each sits tight under its caster, an ink line around an item.
TEST_F(OffscreenScene, ShadowsCastAlmostStraightDownStayTightUnderTheirCaster) {
    Runtime rt;
    Node* camNode = Node::Create("Main Camera");
    camNode->GetTransform().SetPosition({0, 20, 0});
    camNode->GetTransform().SetEulerAngles({90, 0, 0});
    auto* cam = camNode->AddComponent<Camera>();
    cam->orthographicSize = H / 200.0f;
    auto toScreen = [&](Vector3 w) {
        Vector3 p = cam->WorldToScreenPoint(w);
        return std::pair<int, int>{static_cast<int>(p.x), static_cast<int>(p.y)};
    };
    Node* sun = Node::Create("Sun");
    sun->GetTransform().SetRotation(
        Quaternion::FromToRotation(Vector3::Forward(), Vector3{0.6f, -1.0f, 0.5f}.Normalized()));
    auto* light = sun->AddComponent<Light>();
    light->shadowStrength = 0.7f;
    light->shadowDirection = {0.06f, -1, 0};
    light->shadowSoftness = 0.09f;
    Node* floor = Node::Create("Plane");
    floor->GetTransform().SetLocalScale({0.8f, 1, 0.8f});
    auto* fr = floor->AddComponent<MeshRenderer>();
    fr->mesh = Mesh::Plane();
    fr->GetMaterial().SetMainColor({0.55f, 0.55f, 0.55f, 1});
    fr->castShadows = false;
    // A cube one unit high: its shadow, cast 0.06 units aside, keeps within 15 % of its size.
    Node* cube = Node::Create("Cube");
    cube->GetTransform().SetPosition({-1.5f, 0.5f, 1.5f});
    cube->AddComponent<MeshRenderer>()->mesh = Mesh::Cube(1.0f);
    // Two spheres in one colour, one polished and one matte.
    auto sphere = [&](float x, float gloss) {
        Node* n = Node::Create("Sphere");
        n->GetTransform().SetPosition({x, 0.5f, -1.5f});
        auto* r = n->AddComponent<MeshRenderer>();
        r->mesh = Mesh::Sphere(0.5f);
        r->castShadows = false;
        r->GetMaterial().SetMainColor({0.2f, 0.4f, 0.8f, 1});
        r->GetMaterial().SetFloat("_Glossiness", gloss);
        return n;
    };
    sphere(-1.5f, 1.0f);
    sphere(1.5f, 0.0f);
    // A red cube with an ink line that casts no shadow.
    Node* inked = Node::Create("Inked");
    inked->GetTransform().SetPosition({1.5f, 0.5f, 1.5f});
    auto* ir = inked->AddComponent<MeshRenderer>();
    ir->mesh = Mesh::Cube(1.0f);
    ir->castShadows = false;
    ir->GetMaterial().SetMainColor({0.9f, 0.15f, 0.1f, 1});
    ir->GetMaterial().SetFloat("_EdgeWidth", 0.05f);

    renderer->Render(rt, W, H);
    pixels = renderer->ReadPixels(W, H);
    auto at = [&](Vector3 w) {
        auto [x, y] = toScreen(w);
        return At(x, y);
    };
    float open = Brightness(at({-1.5f, 0, 3.4f}));
    EXPECT_LT(Brightness(at({-0.96f, 0, 1.5f})), open * 0.85f) << "dark right beside the cube";
    EXPECT_NEAR(Brightness(at({-0.75f, 0, 1.5f})), open, 0.03f) << "0.25 beyond its edge: no shadow";
    EXPECT_NEAR(Brightness(at({-1.5f, 0, 0.75f})), open, 0.03f) << "nor on its other sides";

    auto brightest = [&](float x) {
        float best = 0;
        for (float dx = -0.45f; dx <= 0.45f; dx += 0.02f)
            for (float dz = -0.45f; dz <= 0.45f; dz += 0.02f)
                best = std::max(best, Brightness(at({x + dx, 1, -1.5f + dz})));
        return best;
    };
    EXPECT_GT(brightest(-1.5f), brightest(1.5f) + 0.1f) << "the polished sphere shows the light's highlight";

    Color ink = at({1.5f + 0.52f, 1, 1.5f}), face = at({1.5f, 1, 1.5f});
    EXPECT_LT(Brightness(ink), Brightness(face) * 0.6f) << "a darker line round the cube";
    EXPECT_GT(ink.r, ink.g * 2) << "of its own colour, not a shadow's grey: " << ink;
    EXPECT_NEAR(Brightness(at({1.5f + 0.6f, 0, 1.5f})), open, 0.03f) << "and thin";
}

TEST_F(OffscreenScene, AStillSceneKeepsItsShadowMapAndDrawsTheSamePixels) {
    Runtime rt;
    Node* camNode = Node::Create("Main Camera");
    camNode->GetTransform().SetPosition({0, 20, 0});
    camNode->GetTransform().SetEulerAngles({90, 0, 0});
    camNode->AddComponent<Camera>()->orthographicSize = H / 200.0f;
    Node* sun = Node::Create("Sun");
    sun->GetTransform().SetRotation(
        Quaternion::FromToRotation(Vector3::Forward(), Vector3{0.6f, -1.0f, 0.5f}.Normalized()));
    sun->AddComponent<Light>()->shadowStrength = 0.6f;
    Node* floor = Node::Create("Plane");
    floor->GetTransform().SetLocalScale({0.4f, 1, 0.6f});
    auto* fr = floor->AddComponent<MeshRenderer>();
    fr->mesh = Mesh::Plane();
    fr->castShadows = false;
    Node* cube = Node::Create("Cube");
    cube->GetTransform().SetPosition({0, 0.5f, 0});
    cube->AddComponent<MeshRenderer>()->mesh = Mesh::Cube(1.0f);

    renderer->Render(rt, W, H);
    std::vector<uint8_t> first = renderer->ReadPixels(W, H);
    EXPECT_GT(renderer->Stats().shadowDrawCalls, 0);

    renderer->Render(rt, W, H);
    EXPECT_EQ(renderer->Stats().shadowDrawCalls, 0) << "nothing moved: the map is kept";
    EXPECT_TRUE(renderer->ReadPixels(W, H) == first) << "and the frame is the same";

    cube->GetTransform().SetPosition({1, 0.5f, 0});
    renderer->Render(rt, W, H);
    EXPECT_GT(renderer->Stats().shadowDrawCalls, 0) << "a caster moved";
    EXPECT_FALSE(renderer->ReadPixels(W, H) == first);

    cube->GetTransform().SetPosition({0, 0.5f, 0});
    renderer->Render(rt, W, H);
    EXPECT_GT(renderer->Stats().shadowDrawCalls, 0);
    EXPECT_TRUE(renderer->ReadPixels(W, H) == first) << "back where it was, drawn anew";
}

} // namespace
