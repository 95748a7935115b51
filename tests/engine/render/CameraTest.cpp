/*
 * Checks how the camera turns screen, viewport and world points into one another, how the main
 * camera is chosen and how its layer mask answers. The fixture sets the screen size and the pose
 * before each test, so the expected coordinates can be worked out by hand. Later tests then change
 * a single property of that camera and look at the result.
 */
#include "engine/render/Camera.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/Screen.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// The game's camera: above the x-z plane looking down, orthographic size H / 200.
class BoardCamera : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetSize(1080, 1920);
        Node* n = Node::Create("Main Camera");
        n->SetTag("MainCamera");
        n->GetTransform().SetPosition({0, 10, 0});
        n->GetTransform().SetEulerAngles({90, 0, 0});
        cam = n->AddComponent<Camera>();
        // Half the visible height is 9.6 units, so 1920 pixels span 19.2 units and 100 pixels make
        // one unit; half the width is 5.4.
        cam->orthographicSize = 1920 / 200.0f;
    }
    // The screen size is static and outlives the fixture, so it is set to 540 x 960 for whatever
    // runs next.
    void TearDown() override { Screen::SetSize(540, 960); }
    Runtime rt;
    Camera* cam = nullptr;
};

void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST_F(BoardCamera, ScreenPointsBecomeRaysStraightDown) {
    struct Case {
        Vector3 screen;
        float worldX, worldZ;
    } cases[] = {
        {{540, 960, 0}, 0, 0}, {{0, 0, 0}, -5.4f, -9.6f}, {{1080, 1920, 0}, 5.4f, 9.6f}, {{810, 480, 0}, 2.7f, -4.8f}};
    // For pixel (810, 480): (810 - 540) / 100 = 2.7 and (480 - 960) / 100 = -4.8.
    for (const auto& c : cases) {
        Ray r = cam->ScreenPointToRay(c.screen);
        ExpectNear(r.direction, {0, -1, 0});
        EXPECT_NEAR(r.origin.x, c.worldX, 1e-3f);
        EXPECT_NEAR(r.origin.z, c.worldZ, 1e-3f);
        // Rays start on the near plane, not at the camera itself.
        EXPECT_NEAR(r.origin.y, 10 - cam->nearClipPlane, 1e-3f);
    }
}

TEST_F(BoardCamera, WorldAndScreenPointsRoundTrip) {
    for (Vector3 w : {Vector3{0, 0, 0}, Vector3{1.5f, 2, -3}, Vector3{-5, 0.5f, 9}}) {
        Vector3 s = cam->WorldToScreenPoint(w);
        EXPECT_NEAR(s.z, 10 - w.y, 1e-3f) << "z is the distance in front of the camera";
        ExpectNear(cam->ScreenToWorldPoint(s), w);
    }
    ExpectNear(cam->WorldToViewportPoint({5.4f, 0, 9.6f}), {1, 1, 10});
}

TEST_F(BoardCamera, PerspectiveRaysPassThroughTheirPoint) {
    cam->orthographic = false;
    Vector3 world{2, 0, 3};
    Ray r = cam->ScreenPointToRay(cam->WorldToScreenPoint(world));
    // Solves origin.y + t * direction.y = world.y for the ray's distance to the point's height.
    float t = (world.y - r.origin.y) / r.direction.y;
    ExpectNear(r.GetPoint(t), world);
}

TEST_F(BoardCamera, MainIsTheActiveCameraTaggedMainCamera) {
    EXPECT_EQ(Camera::Main(), cam);
    Node* other = Node::Create("UI Camera");
    other->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), cam);
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    cam->SetEnabled(true);
    cam->GetNode().SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(BoardCamera, CullingMaskSelectsLayers) {
    cam->cullingMask = (1u << 0) | (1u << 8);
    EXPECT_TRUE(cam->CullsLayer(0));
    EXPECT_TRUE(cam->CullsLayer(8));
    EXPECT_FALSE(cam->CullsLayer(5));
    // Shifting 1u by 40 would be undefined, so a layer beyond the mask must still answer false.
    EXPECT_FALSE(cam->CullsLayer(40));
}

} // namespace
