/*
 * Runs bodies under gravity and compares where they end up with heights and distances worked out
 * by hand. The tests follow the two-way link between node and body: simulation moves the node,
 * while moving the node or its parent from code moves the body. Most checks come after RunFor has
 * let motion settle; those on a single step use one Frame of 0.02 s, so that the expected change
 * is small and exact. The tolerances allow for stepping error and contact slack.
 */
#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace engine;
using namespace physics_test;

namespace {

// One shape for the parameterized rest test. The function adds colliders to a node that already
// has its Rigidbody and position, and the name becomes part of the test's name.
struct RestCase {
    const char* name;
    std::function<void(Node&)> addCollider;
    float restHeight; // of the node's origin above the floor's top
    friend void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }
};

class RestOnFloor : public ::testing::TestWithParam<RestCase> {};

// Starting at y = 3, the body has three seconds to fall, settle and fall asleep. The x check
// catches a shape that slid or rolled away, which the height alone would miss.
TEST_P(RestOnFloor, FallingShapeComesToRestOnTheFloor) {
    Runtime rt;
    Floor();
    Node* n = Node::Create("Body");
    n->GetTransform().SetPosition({0, 3, 0});
    n->AddComponent<Rigidbody>();
    GetParam().addCollider(*n);
    rt.RunFor(3.0);
    EXPECT_NEAR(n->GetTransform().Position().y, GetParam().restHeight, 0.05f);
    EXPECT_NEAR(n->GetTransform().Position().x, 0, 0.05f);
    EXPECT_TRUE(n->GetComponent<Rigidbody>()->IsSleeping());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RestOnFloor,
    ::testing::Values(RestCase{"Box",
                               [](Node& n) {
                                   n.AddComponent<BoxCollider>()->SetSize({1, 1, 1});
                               },
                               0.5f},
                      RestCase{"Sphere", [](Node& n) { n.AddComponent<SphereCollider>()->SetRadius(0.4f); }, 0.4f},
                      RestCase{"Capsule",
                               [](Node& n) {
                                   auto* c = n.AddComponent<CapsuleCollider>();
                                   c->SetRadius(0.25f);
                                   c->SetHeight(1.0f);
                                   c->SetDirection(0); // lying: it cannot topple
                               },
                               0.25f},
                      RestCase{"ConvexHull",
                               [](Node& n) {
                                   n.AddComponent<ConvexHullCollider>()->SetPoints(BoxPoints({1, 0.6f, 1}));
                               },
                               0.3f + 0.02f /* hull margin */},
                      RestCase{"ScaledBox",
                               [](Node& n) {
                                   // The collider keeps its default size, so only the node's scale
                                   // of 2 gives the half height of 1.
                                   n.GetTransform().SetLocalScale({2, 2, 2});
                                   n.AddComponent<BoxCollider>();
                               },
                               1.0f},
                      RestCase{"TwoBoxesOnChildren",
                               [](Node& n) {
                                   // The children's centres are 0.25 below the parent and their
                                   // half height is 0.25, so the lowest faces are 0.5 below the
                                   // body's origin. Both must count as parts of the one body for
                                   // it to rest level at 0.5.
                                   for (float x : {-1.0f, 1.0f}) {
                                       Node* c = Node::Create("Part", &n);
                                       c->GetTransform().SetLocalPosition({x, -0.25f, 0});
                                       c->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
                                   }
                               },
                               0.5f}),
    [](const ::testing::TestParamInfo<RestCase>& info) { return info.param.name; });

// A twelve-sided prism lying on its side (the hull margin rounds its edges, as a crayon's) and set
// rolling across the floor at double gravity, as the board runs: contacts hold rolling back, so it
// stops instead of rolling on and gaining speed.
TEST(Rigidbody, RolledRoundedPrismComesToRest) {
    Runtime rt;
    // A fixed frame time of 1/60 s makes the roll independent of how fast the test machine runs.
    rt.SetManualDelta(1.0f / 60);
    Physics::SetGravity(Physics::Gravity() * 2);
    Floor();
    Node* n = HullBody("Crayon", {0, 0.2f, 0}, CanPoints(0.175f, 0.8f));
    n->GetTransform().SetEulerAngles({0, 0, 90}); // lying along x
    auto* rb = n->GetComponent<Rigidbody>();
    // Travel along z goes with a spin about x, the axis the prism now lies along, so it starts by
    // rolling rather than just sliding.
    rb->SetVelocity({0, 0, 1.0f});
    rb->SetAngularVelocity({5.0f, 0, 0});
    rt.RunFor(3.0);
    EXPECT_LT(rb->Velocity().Magnitude(), 0.1f);
    EXPECT_LT(rb->AngularVelocity().Magnitude(), 0.1f);
    // At rest it lies on a flat side, not on an edge. The distance from axis to side is 0.175 *
    // cos(15 degrees), about 0.169, and the hull margin of 0.02 brings the height to about 0.189.
    EXPECT_NEAR(n->GetTransform().Position().y, 0.175f * std::cos(Mathf::PI / 12) + 0.02f, 0.03f);
}

// Uses three bodies: one with gravity switched off, one falling from the start and one added after
// global gravity is doubled.
TEST(Rigidbody, GravityIsPerBodyAndGlobal) {
    Runtime rt;
    Node* floating = BoxBody("Floating", {0, 10, 0});
    auto* rb = floating->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({1, 0, 0});
    Node* falling = BoxBody("Falling", {5, 10, 0});

    rt.RunFor(1.0);
    EXPECT_NEAR(floating->GetTransform().Position().x, 1.0f, 0.03f);
    EXPECT_NEAR(floating->GetTransform().Position().y, 10.0f, 1e-4f);
    float fallen = 10 - falling->GetTransform().Position().y;
    // One second of free fall covers 0.5 * 9.81 * 1 = 4.9 units; the 0.2 leaves room for stepping
    // error.
    EXPECT_NEAR(fallen, 4.9f, 0.2f);

    // Doubling gravity reaches bodies in the world and bodies added later alike.
    Physics::SetGravity(Physics::Gravity() * 2);
    EXPECT_FLOAT_EQ(Physics::Gravity().y, -19.62f);
    Node* late = BoxBody("Late", {10, 10, 0});
    // Both older bodies are stopped first, so that the next half second measures a drop from rest:
    // 0.5 * 19.62 * 0.25 = 2.45 units.
    rb->SetVelocity({});
    falling->GetComponent<Rigidbody>()->SetVelocity({});
    Vector3 before = falling->GetTransform().Position();
    rt.RunFor(0.5);
    float fallenAfter = before.y - falling->GetTransform().Position().y;
    EXPECT_NEAR(fallenAfter, 0.5f * 19.62f * 0.25f, 0.15f);
    EXPECT_NEAR(10 - late->GetTransform().Position().y, 0.5f * 19.62f * 0.25f, 0.15f);
    EXPECT_NEAR(floating->GetTransform().Position().y, 10.0f, 1e-4f);

    // Gravity on again: the floating body falls too.
    rb->SetUseGravity(true);
    // From rest at y = 10, half a second at doubled gravity brings the body to about 7.55, below
    // the limit of 8.
    rt.RunFor(0.5);
    EXPECT_LT(floating->GetTransform().Position().y, 8.0f);
}

TEST(Rigidbody, StandsStillWhileTimeScaleIsZero) {
    Runtime rt;
    Node* n = BoxBody("Body", {0, 10, 0});
    rt.RunFor(0.2);
    float y = n->GetTransform().Position().y;
    Time::SetTimeScale(0);
    rt.RunFor(1.0);
    // The comparison allows only a few rounding steps, so even a slight drift during the stopped
    // second would fail.
    EXPECT_FLOAT_EQ(n->GetTransform().Position().y, y);
    Time::SetTimeScale(1);
    rt.RunFor(0.2);
    EXPECT_LT(n->GetTransform().Position().y, y);
}

// An item is created hidden, given its drop speed, moved to its drop point and shown.
TEST(Rigidbody, VelocityGivenWhileInactiveAppliesWhenActivated) {
    Runtime rt;
    // Without gravity the one frame after activation moves the body by exactly its given speed: 20
    // * 0.02 = 0.4, from 30 to 29.6.
    Physics::SetGravity({0, 0, 0});
    Node* n = Node::Create("Item");
    n->SetActive(false);
    auto* rb = n->AddComponent<Rigidbody>();
    n->AddComponent<BoxCollider>();
    rb->SetVelocity({0, -20, 0});
    // Half a second passes while the node is inactive; the velocity must survive it unused.
    rt.RunFor(0.5);
    n->GetTransform().SetPosition({2, 30, 3});
    n->SetActive(true);
    rt.Frame(0.02f);
    EXPECT_NEAR(n->GetTransform().Position().y, 30 - 20 * 0.02f, 1e-3f);
    EXPECT_NEAR(n->GetTransform().Position().x, 2, 1e-4f);
    EXPECT_NEAR(rb->Velocity().y, -20, 1e-3f);
}

TEST(Rigidbody, BodyFollowsItsNodeWhenCodeMovesIt) {
    Runtime rt;
    Floor();
    Node* n = BoxBody("Body", {0, 0.5f, 0});
    auto* rb = n->GetComponent<Rigidbody>();
    rt.RunFor(3.0);
    ASSERT_TRUE(rb->IsSleeping());

    // A move by code wakes the body, and it falls from its new place.
    n->GetTransform().SetPosition({3, 4, 0});
    rt.Frame(0.02f);
    EXPECT_NEAR(rb->Position().x, 3, 1e-4f);
    // One frame of fall from rest is only some thousandths of a unit, so these bounds show that
    // the body both started from the new place and began to move.
    EXPECT_LT(rb->Position().y, 4.0f);
    EXPECT_GT(rb->Position().y, 3.9f);
    rt.RunFor(2.0);
    EXPECT_NEAR(n->GetTransform().Position().y, 0.5f, 0.05f);

    // Re-parenting keeps the world place; moving and turning the new parent carries the body along.
    rb->SetUseGravity(false);
    // With gravity off and no speed, later changes of place can come only from the parent.
    rb->SetVelocity({});
    Node* slot = Node::Create("Slot");
    slot->GetTransform().SetPosition({-5, 2, 1});
    ASSERT_TRUE(n->SetParent(slot, true));
    rt.Frame(0.02f);
    EXPECT_NEAR(rb->Position().x, 3, 1e-3f);
    slot->GetTransform().SetPosition({-5, 6, 1});
    slot->GetTransform().SetEulerAngles({0, 90, 0});
    rt.Frame(0.02f);
    Vector3 world = n->GetTransform().Position();
    EXPECT_NEAR(rb->Position().x, world.x, 1e-3f);
    EXPECT_NEAR(rb->Position().y, world.y, 1e-3f);
    EXPECT_NEAR(rb->Position().z, world.z, 1e-3f);
    // The body was 1.5 below the slot (0.5 against 2), so with the slot at 6 it is at 4.5. The
    // turn is about the vertical axis and leaves the height alone.
    EXPECT_NEAR(world.y, 4.5f, 1e-3f);
    EXPECT_LT(Quaternion::Angle(rb->Rotation(), n->GetTransform().Rotation()), 0.1f);
}

// The body's result is a world placement and has to be converted for a node whose parent is
// shifted and turned. The parent sits at height 0 and is turned about y only, so local and world
// height agree.
TEST(Rigidbody, NodeUnderAMovedParentTakesTheBodysPlacement) {
    Runtime rt;
    Floor();
    Node* content = Node::Create("Content");
    content->GetTransform().SetPosition({10, 0, 0});
    content->GetTransform().SetEulerAngles({0, 45, 0});
    Node* n = BoxBody("Body", {10, 3, 0}, {1, 1, 1}, content);
    rt.RunFor(2.0);
    Vector3 p = n->GetTransform().Position();
    EXPECT_NEAR(p.x, 10, 0.05f);
    EXPECT_NEAR(p.y, 0.5f, 0.05f);
    EXPECT_NEAR(n->GetTransform().LocalPosition().y, 0.5f, 0.05f);
}

TEST(Rigidbody, DestroyedBodyLeavesItsColliderStatic) {
    Runtime rt;
    Node* n = BoxBody("Body", {0, 5, 0});
    rt.RunFor(0.3);
    Destroy(n->GetComponent<Rigidbody>());
    rt.Frame(0.02f);
    // The height is read after the frame in which the body goes, so what follows must hold the
    // collider exactly still.
    float y = n->GetTransform().Position().y;
    rt.RunFor(0.5);
    EXPECT_FLOAT_EQ(n->GetTransform().Position().y, y);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.node, n);
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_NEAR(hit.point.y, y + 0.5f, 1e-3f);

    Destroy(n->GetComponent<Collider>());
    rt.Frame(0.02f);
    EXPECT_FALSE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    // With its collider gone too, the node must leave nothing behind in the world's static set.
    EXPECT_EQ(Physics::World().StaticColliderCount(), 0u);
}

TEST(Rigidbody, BodyWithoutCollidersFallsThroughEverything) {
    Runtime rt;
    Floor();
    Node* n = BoxBody("Body", {0, 2, 0});
    rt.RunFor(1.0);
    ASSERT_NEAR(n->GetTransform().Position().y, 0.5f, 0.05f);
    Destroy(n->GetComponent<Collider>());
    // The box was at rest on the floor, so removing its collider must also set the body falling
    // again.
    rt.RunFor(1.0);
    EXPECT_LT(n->GetTransform().Position().y, -2.0f);
}

TEST(Rigidbody, KinematicBodyMovesOnlyWithItsNode) {
    Runtime rt;
    Floor();
    Node* pusher = BoxBody("Pusher", {-3, 0.5f, 0});
    pusher->GetComponent<Rigidbody>()->SetIsKinematic(true);
    Node* box = BoxBody("Box", {0, 0.5f, 0});
    rt.RunFor(0.5);
    // Gravity was never switched off for the pusher, so the tight bound shows that a kinematic
    // body ignores it.
    EXPECT_NEAR(pusher->GetTransform().Position().y, 0.5f, 1e-4f);
    // Sixty steps of 0.05 carry the pusher 3 units, from x = -3 to 0. Its front face then stands
    // at x = 0.5, where the box's centre must have been pushed clear of its starting point at 0.
    for (int i = 0; i < 60; ++i) {
        pusher->GetTransform().Translate({0.05f, 0, 0});
        rt.Frame(0.02f);
    }
    EXPECT_GT(box->GetTransform().Position().x, 0.4f);
    EXPECT_NEAR(pusher->GetTransform().Position().x, 0.0f, 1e-3f);
}

} // namespace
