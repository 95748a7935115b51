/*
 * Checks layer naming and masks, then casts rays into small scenes and looks at which node, body,
 * point and distance come back. Most rays start at y = 10 and point straight down, so expected
 * hits follow from the top faces of the shapes below. The RayScene fixture stacks a wall, an item
 * and a trigger on one vertical line, and its tests move, remove or re-layer them to see what the
 * ray meets next. The remaining tests build their own scenes.
 */
#include "PhysicsScene.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace physics_test;

namespace {

// Named layers get an index of 8 or more, and adding a known name again returns the same index.
// Lookup of an unknown name gives -1.
TEST(LayerMask, NamesLayersAndBuildsMasks) {
    int item = LayerMask::Add("TestItem");
    ASSERT_GE(item, 8);
    EXPECT_EQ(LayerMask::Add("TestItem"), item);
    EXPECT_EQ(LayerMask::NameToLayer("TestItem"), item);
    EXPECT_EQ(LayerMask::LayerToName(item), "TestItem");
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("NoSuchLayer"), -1);
    ASSERT_TRUE(LayerMask::Define(30, "TestWall"));
    // The unknown name adds no bit, so the mask holds just the two known layers.
    EXPECT_EQ(LayerMask::GetMask({"TestItem", "TestWall", "NoSuchLayer"}), (1u << item) | (1u << 30));

    LogCapture log;
    // Layer numbers are bit positions in a 32-bit mask, so 32 is one past the last.
    EXPECT_FALSE(LayerMask::Define(32, "Beyond"));
    EXPECT_TRUE(log.HasError("LayerMask::Define(): layer 32 cannot be named \"Beyond\""));
    EXPECT_EQ(LayerMask::Add(""), -1);
    EXPECT_TRUE(log.HasError("LayerMask::Add(): a layer needs a name"));
}

// Layer names are added again for each test's fixture; a repeated name yields its existing index.
struct RayScene : ::testing::Test {
    Runtime rt;
    int itemLayer = LayerMask::Add("RayItem");
    int wallLayer = LayerMask::Add("RayWall");
    Node* wall = nullptr;
    Node* item = nullptr;
    Node* ghost = nullptr;

    void SetUp() override {
        // Looking down the y axis: a wall nearest, an item below it, a trigger below that.
        wall = StaticBox("Wall", {0, 6, 0}, {2, 0.5f, 2});
        wall->SetLayer(wallLayer);
        item = BoxBody("Item", {0, 3, 0});
        item->SetLayer(itemLayer);
        item->GetComponent<Rigidbody>()->SetUseGravity(false);
        ghost = StaticBox("Ghost", {0, 1, 0}, {2, 0.5f, 2});
        ghost->SetLayer(itemLayer);
        ghost->GetComponent<Collider>()->SetIsTrigger(true);
    }
};

TEST_F(RayScene, MaskSelectsTheLayerAndTheHitNamesTheNode) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.node, wall);
    // The wall's top face is at 6 + 0.25 = 6.25, so a ray from y = 10 travels 3.75.
    EXPECT_NEAR(hit.distance, 3.75f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);

    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::Bit(itemLayer)));
    EXPECT_EQ(hit.node, item);
    EXPECT_EQ(hit.rigidbody, item->GetComponent<Rigidbody>());
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);

    // The item's top at y = 3.5 is 6.5 away, beyond the limit of 6. A miss also clears the node
    // left in hit by the previous cast.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 6.0f, LayerMask::Bit(itemLayer)));
    EXPECT_EQ(hit.node, nullptr);
    EXPECT_FALSE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, hit));
}

TEST_F(RayScene, TriggersAreHitUnlessIgnored) {
    Destroy(item);
    // The frame lets the destruction take effect before the ray is cast.
    rt.Frame(0.02f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::Bit(itemLayer)));
    EXPECT_EQ(hit.node, ghost);
    EXPECT_FALSE(
        Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::Bit(itemLayer), QueryTriggerInteraction::Ignore));
}

TEST_F(RayScene, RaycastAllListsNearestFirst) {
    // The direction has length 2, so this also covers a direction that is not normalized.
    auto hits = Physics::RaycastAll({0, 10, 0}, {0, -2, 0});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].node, wall);
    EXPECT_EQ(hits[1].node, item);
    EXPECT_EQ(hits[2].node, ghost);
    EXPECT_EQ(Physics::RaycastAll({0, 10, 0}, {0, -1, 0}, 100, LayerMask::Bit(itemLayer)).size(), 2u);
}

// No frame runs between the moves and the casts, so the queries themselves must see the new
// places. The wall goes to y = 20, above the ray's start, which leaves the item as the first hit
// at x = 8.
TEST_F(RayScene, NodesMovedByCodeAreSeenAtOnce) {
    item->GetTransform().SetPosition({8, 3, 0});
    wall->GetTransform().SetPosition({8, 20, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({8, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.node, item);
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.node, ghost);
}

TEST_F(RayScene, LayerChangeTakesEffect) {
    item->SetLayer(wallLayer);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100, LayerMask::Bit(itemLayer)));
    EXPECT_EQ(hit.node, ghost);
}

// A hit reports the child that carries the collider as its node, but the parent's Rigidbody as its
// body.
TEST(Raycast, HitOnACompoundBodyNamesTheChildCollider) {
    Runtime rt;
    Node* body = Node::Create("Body");
    body->AddComponent<Rigidbody>()->SetUseGravity(false);
    Node* left = Node::Create("Left", body);
    left->GetTransform().SetLocalPosition({-2, 0, 0});
    left->AddComponent<SphereCollider>();
    Node* right = Node::Create("Right", body);
    right->GetTransform().SetLocalPosition({2, 0, 0});
    right->AddComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({2, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.node, right);
    EXPECT_EQ(hit.rigidbody, body->GetComponent<Rigidbody>());
    ASSERT_TRUE(Physics::Raycast({-2, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.node, left);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
}

TEST(Raycast, ScaledStaticColliderIsHitAcrossItsScaledSize) {
    Runtime rt;
    // A wall laid out the way the play area is: unit box, stretched by its node's scale.
    Node* wall = StaticBox("Left", {0, 0, 0}, {1, 1, 1});
    wall->GetTransform().SetLocalScale({0.2f, 2, 11.2f});
    RaycastHit hit;
    // Scaled, the box reaches 11.2 / 2 = 5.6 along z, so z = 5.5 is just inside, and its top is at
    // 2 / 2 = 1.
    ASSERT_TRUE(Physics::Raycast({0, 10, 5.5f}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
    // Half the scaled width is 0.1, so x = 0.2 misses, though it would hit the unscaled box.
    EXPECT_FALSE(Physics::Raycast({0.2f, 10, 0}, {0, -1, 0}, hit));
}

TEST(Raycast, IgnoredLayerPairsPassThroughEachOther) {
    Runtime rt;
    int a = LayerMask::Add("PassA"), b = LayerMask::Add("PassB");
    Physics::IgnoreLayerCollision(a, b);
    // The pair is set as (a, b) and read as (b, a): the order of the layers does not matter.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(b, a));
    Node* floor = Floor();
    floor->SetLayer(b);
    Node* through = BoxBody("Through", {0, 2, 0});
    through->SetLayer(a);
    // This box keeps its default layer, so it shows that the floor still holds bodies outside the
    // ignored pair.
    Node* stays = BoxBody("Stays", {3, 2, 0});
    rt.RunFor(1.5);
    EXPECT_LT(through->GetTransform().Position().y, -1.0f);
    EXPECT_NEAR(stays->GetTransform().Position().y, 0.5f, 0.05f);

    LogCapture log;
    Physics::IgnoreLayerCollision(-1, 40);
    EXPECT_TRUE(log.HasError("PhysicsWorld::IgnoreLayerCollision(): layers must lie in 0..31, not -1 and 40"));
}

} // namespace
