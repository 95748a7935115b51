/*
 * Builds a node tree from JSON with Prefab::Instantiate and checks it from the fields through to
 * the simulation. The parsed values are read back first, then the body is dropped on a floor and
 * found by a ray, and at the end the live node is serialized again. The later checks need the
 * two-second fall before them.
 */
#include "PhysicsScene.h"

#include "engine/core/Prefab.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace physics_test;

namespace {

// An item resource as content writes it: a body, a convex hull from the model's points, a layer.
TEST(PhysicsPrefab, BodiesAndCollidersComeFromNodeTrees) {
    Runtime rt;
    Floor();
    int layer = LayerMask::Add("PrefabItem");
    // The layer number is handed out at run time, so it is spliced between two raw string pieces.
    Json tree = Json::parse(R"({
        "name": "Fruit_Cherry", "layer": )" +
                            std::to_string(layer) + R"(,
        "transform": {"type": "Transform", "position": [0, 3, 0]},
        "components": [
            {"type": "Rigidbody", "fields": {"mass": 2, "useGravity": true, "angularDrag": 0.1}},
            {"type": "ConvexHullCollider", "fields": {"points": [[-0.4,-0.4,-0.4],[0.4,-0.4,-0.4],[-0.4,0.4,-0.4],
                [0.4,0.4,-0.4],[-0.4,-0.4,0.4],[0.4,-0.4,0.4],[-0.4,0.4,0.4],[0.4,0.4,0.4]], "friction": 0.3,
                "rollingFriction": 0.05}}
        ],
        "children": [{"name": "Stone", "transform": {"type": "Transform", "position": [3, 0, 0]},
                      "components": [{"type": "SphereCollider", "fields": {"radius": 0.25, "isTrigger": true}}]}]
    })");
    Node* item = Prefab::Instantiate(tree);
    auto* rb = item->GetComponent<Rigidbody>();
    auto* hull = item->GetComponent<ConvexHullCollider>();
    ASSERT_TRUE(rb && hull);
    EXPECT_FLOAT_EQ(rb->Mass(), 2);
    EXPECT_FLOAT_EQ(rb->AngularDrag(), 0.1f);
    EXPECT_EQ(hull->Points().size(), 8u);
    EXPECT_FLOAT_EQ(hull->Friction(), 0.3f);
    EXPECT_FLOAT_EQ(hull->RollingFriction(), 0.05f);
    auto* stone = item->Find("Stone")->GetComponent<SphereCollider>();
    ASSERT_TRUE(stone);
    EXPECT_TRUE(stone->IsTrigger());
    rt.RunFor(2.0);
    // The hull's lowest points lie 0.4 below the origin and its margin adds 0.02, so the origin
    // rests near 0.42.
    EXPECT_NEAR(item->GetTransform().Position().y, 0.4f + 0.02f, 0.05f);
    // Stone has no Rigidbody of its own, so its collider belongs to the parent's body.
    EXPECT_EQ(stone->AttachedRigidbody(), rb);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::Bit(layer)));
    EXPECT_EQ(hit.node, item);

    Json saved = Prefab::Serialize(*item);
    EXPECT_EQ(saved["components"][0]["fields"]["mass"], 2.0);
}

} // namespace
