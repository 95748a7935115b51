/*
 * Checks what a renderer gathers from the node tree and counts, without needing a GL context. The
 * fixture builds a small scene; each test changes it, renders and then reads the last scene and
 * the statistics, both of which describe the latest Render call. Layers, camera depth and canvas
 * order are covered in this way.
 */
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class OrderedCanvas : public Component, public UICanvasSource {
public:
    int order = 0;
    int images = 1;
    void BuildUI(UIDrawList& list, Vector2 screen) override {
        // The order travels with the list, so the renderer learns it only by building the canvas.
        list.sortOrder = order;
        for (int i = 0; i < images; ++i) {
            UIImageDraw d;
            d.rect = {0, 0, screen.x, screen.y};
            list.AddImage(d);
        }
    }
};

class SceneFixture : public ::testing::Test {
protected:
    // The starting scene has one camera, one light, three cubes and one sprite; the counts
    // expected below are worked out from these.
    void SetUp() override {
        Node* cn = Node::Create("Camera");
        cam = cn->AddComponent<Camera>();
        Node::Create("Sun")->AddComponent<Light>();
        for (int i = 0; i < 3; ++i) {
            Node* n = Node::Create("Item" + std::to_string(i));
            auto* r = n->AddComponent<MeshRenderer>();
            r->mesh = Mesh::Cube();
            items.push_back(n);
        }
        Node* bg = Node::Create("Background");
        bg->AddComponent<SpriteRenderer>()->sprite = Sprite::FromTexture(Texture::White());
    }
    // Constructed before SetUp runs, so the nodes created there already have a runtime.
    Runtime rt;
    Camera* cam = nullptr;
    std::vector<Node*> items;
    NullRenderer renderer;
};

TEST_F(SceneFixture, GathersWhatIsActiveAndEnabled) {
    items[1]->SetActive(false);
    // Two ways of hiding: the line above switches off a whole node, this one a single component.
    // Only item 0 remains.
    items[2]->GetComponent<MeshRenderer>()->SetEnabled(false);
    renderer.Render(rt, 540, 960);
    const SceneView& s = renderer.LastScene();
    ASSERT_EQ(s.cameras.size(), 1u);
    ASSERT_NE(s.light, nullptr);
    ASSERT_EQ(s.meshes.size(), 1u);
    EXPECT_EQ(&s.meshes[0]->GetNode(), items[0]);
    EXPECT_EQ(s.sprites.size(), 1u);
    EXPECT_EQ(renderer.Stats().meshes, 1);
    EXPECT_EQ(renderer.Stats().sprites, 1);
}

TEST_F(SceneFixture, CamerasDrawOnlyTheirLayersInDepthOrder) {
    items[0]->SetLayer(8);
    // The masks are complements, so each item is drawn by exactly one camera: items 1 and 2 here,
    // item 0 by the other.
    cam->cullingMask = ~(1u << 8);
    Node* ui = Node::Create("UICamera");
    auto* uiCam = ui->AddComponent<Camera>();
    // Created second but drawn first, because the lower depth wins over creation order.
    uiCam->depth = -1;
    uiCam->cullingMask = 1u << 8;
    renderer.Render(rt, 540, 960);
    const SceneView& s = renderer.LastScene();
    ASSERT_EQ(s.cameras.size(), 2u);
    EXPECT_EQ(s.cameras[0], uiCam);
    EXPECT_EQ(renderer.Stats().meshes, 3) << "two items on the main camera, one on the other";
    EXPECT_EQ(renderer.Stats().sprites, 1);
}

TEST_F(SceneFixture, CanvasesDrawBySortOrderThenSceneOrder) {
    auto* top = Node::Create("Top")->AddComponent<OrderedCanvas>();
    top->order = 10;
    top->images = 3;
    auto* low = Node::Create("Low")->AddComponent<OrderedCanvas>();
    // Created in the order 10, -5, 0, so the sorted result cannot come from creation order alone.
    low->order = -5;
    auto* mid = Node::Create("Mid")->AddComponent<OrderedCanvas>();
    mid->images = 2;
    renderer.Render(rt, 540, 960);
    const SceneView& s = renderer.LastScene();
    ASSERT_EQ(s.canvasCount, 3u);
    EXPECT_EQ(s.canvases[0].sortOrder, -5);
    // The middle canvas keeps order 0 and is recognised by its two images.
    EXPECT_EQ(s.canvases[1].Elements().size(), 2u);
    EXPECT_EQ(s.canvases[2].sortOrder, 10);
    EXPECT_EQ(renderer.Stats().uiDrawCalls, 3) << "one white texture per canvas";
    // Three, one and two images make six elements.
    EXPECT_EQ(renderer.Stats().uiElements, 6);

    top->GetNode().SetActive(false);
    renderer.Render(rt, 540, 960);
    // Rendering again with the same renderer must count afresh: the hidden canvas leaves two, not
    // a running total.
    EXPECT_EQ(renderer.LastScene().canvasCount, 2u);
}

} // namespace
