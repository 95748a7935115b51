#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using namespace physics_test;

namespace {

// A play area the size of a 1080 x 1920 screen's: 10.8 x 11.2 units, with thin walls and a thin floor,
// so that only continuous detection keeps fast items in.
TEST(PlayArea, NinetyDroppedItemsStayInsideForTenSeconds) {
    Runtime rt;
    Physics::SetGravity(Physics::Gravity() * 2);
    const float w = 10.8f, h = 11.2f, wall = 0.2f, height = 6.0f;
    StaticBox("Floor", {0, -wall / 2, 0}, {w + 2 * wall, wall, h + 2 * wall});
    StaticBox("Left", {-w / 2 - wall / 2, height / 2, 0}, {wall, height, h});
    StaticBox("Right", {w / 2 + wall / 2, height / 2, 0}, {wall, height, h});
    StaticBox("Bottom", {0, height / 2, -h / 2 - wall / 2}, {w, height, wall});
    StaticBox("Top", {0, height / 2, h / 2 + wall / 2}, {w, height, wall});

    Node* content = Node::Create("ItemContent");
    std::vector<std::vector<Vector3>> kinds = {BoxPoints({0.8f, 0.8f, 0.8f}), BallPoints(0.45f), CanPoints(0.35f, 0.9f),
                                               BoxPoints({1.0f, 0.4f, 0.6f})};
    std::vector<Node*> items;
    // Batches of six from six drop points, as the bag drops them, one batch every 0.2 s.
    for (int batch = 0; batch < 15; ++batch) {
        for (int k = 0; k < 6; ++k) {
            int i = batch * 6 + k;
            Vector3 at{-3.5f + 1.4f * static_cast<float>(k), height - 1.0f,
                       -2.0f + 0.8f * static_cast<float>(batch % 5)};
            Node* n = HullBody("Item" + std::to_string(i), at, kinds[static_cast<size_t>(i) % kinds.size()], content);
            n->GetTransform().SetEulerAngles({static_cast<float>(i * 37 % 360), static_cast<float>(i * 53 % 360), 0});
            n->GetComponent<Rigidbody>()->SetVelocity({0, -20, 0});
            items.push_back(n);
        }
        rt.RunFor(0.2);
    }
    rt.RunFor(10.0);

    int outside = 0;
    for (Node* n : items) {
        Vector3 p = n->GetTransform().Position();
        bool inside = p.x > -w / 2 && p.x < w / 2 && p.z > -h / 2 && p.z < h / 2 && p.y > 0 && p.y < height;
        if (!inside) {
            ++outside;
            ADD_FAILURE() << n->Name() << " left the play area: " << p;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(Physics::World().BodyCount(), 90u);
}

} // namespace
