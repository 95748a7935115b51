/*
 * Follows colliders that act as triggers and records what their nodes hear. Recorder appends one
 * line per notification, and the tests compare the whole list, so a missing, repeated or
 * misordered event fails. The fixture sends an item through a wall at constant speed, which makes
 * the time of contact predictable; the tests then change the item before or during the passage, or
 * from inside the exit notification. The last two tests use falling boxes instead.
 */
#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;
using namespace physics_test;

namespace {

// Records the trigger notifications its node receives, as "enter Name" / "exit Name".
class Recorder : public Component, public ITriggerListener {
public:
    std::vector<std::string> events;
    // Runs after the event has been recorded, so a handler may change the body or collider without
    // losing the entry.
    std::function<void(Collider&)> onExit;
    void OnTriggerEnter(Collider& other) override { events.push_back("enter " + other.GetNode().Name()); }
    void OnTriggerExit(Collider& other) override {
        events.push_back("exit " + other.GetNode().Name());
        if (onExit)
            onExit(other);
    }
};

// The lower wall of a play area, and an item that flies through it from below without gravity.
struct ThroughTheWall : ::testing::Test {
    Runtime rt;
    Node* wall = nullptr;
    Node* item = nullptr;
    Rigidbody* body = nullptr;
    Collider* collider = nullptr;
    Recorder* itemEvents = nullptr;
    Recorder* wallEvents = nullptr;

    void SetUp() override {
        // The floor is made wide so that an item let fall beyond the wall still lands on it.
        Floor(1.0f, 100.0f);
        wall = StaticBox("Bottom", {0, 1, 0}, {10, 2, 1});
        wallEvents = wall->AddComponent<Recorder>();
        item = BoxBody("Item", {0, 1, -3}, {0.8f, 0.8f, 0.8f});
        body = item->GetComponent<Rigidbody>();
        collider = item->GetComponent<Collider>();
        itemEvents = item->AddComponent<Recorder>();
        body->SetUseGravity(false);
        collider->SetIsTrigger(true);
        body->SetVelocity({0, 0, 15});
    }
};

TEST_F(ThroughTheWall, TriggerBodyPassesAndBothNodesHearEnterThenExit) {
    rt.RunFor(0.5);
    // Half a second at 15 covers 7.5 units and ends near z = 4.5, well past the wall.
    EXPECT_GT(item->GetTransform().Position().z, 3.0f);
    EXPECT_NEAR(item->GetTransform().Position().y, 1.0f, 1e-4f);
    EXPECT_EQ(itemEvents->events, (std::vector<std::string>{"enter Bottom", "exit Bottom"}));
    EXPECT_EQ(wallEvents->events, (std::vector<std::string>{"enter Item", "exit Item"}));
}

TEST_F(ThroughTheWall, ExitHandlerCanMakeTheBodySolidAndHeavy) {
    itemEvents->onExit = [this](Collider& other) {
        // The changes are tied to the wall's exit alone, so another collider's exit would leave
        // the item as it is.
        if (other.GetNode().Name() != "Bottom")
            return;
        body->SetUseGravity(true);
        collider->SetIsTrigger(false);
    };
    rt.RunFor(2.0);
    Vector3 p = item->GetTransform().Position();
    EXPECT_NEAR(p.y, 0.4f, 0.05f); // landed on the floor beyond the wall
    // At z = 0.9 the item's rear face just clears the wall, so it came down on the far side.
    EXPECT_GT(p.z, 0.9f);
    EXPECT_FALSE(collider->IsTrigger());
    // Solid now: no more trigger notifications, not even against the floor it lies on.
    EXPECT_EQ(itemEvents->events, (std::vector<std::string>{"enter Bottom", "exit Bottom"}));
}

TEST_F(ThroughTheWall, BodyThatStaysInsideHearsNoExit) {
    rt.RunFor(0.2); // the item reaches the wall ...
    body->SetVelocity({});
    rt.RunFor(1.0); // ... and stops inside it
    EXPECT_EQ(itemEvents->events, (std::vector<std::string>{"enter Bottom"}));
}

TEST_F(ThroughTheWall, SolidBodyIsStoppedByTheWall) {
    // Made solid before the first frame, so the item never overlaps the wall as a trigger.
    collider->SetIsTrigger(false);
    rt.RunFor(1.0);
    EXPECT_LT(item->GetTransform().Position().z, 0.0f);
    EXPECT_TRUE(itemEvents->events.empty());
}

TEST_F(ThroughTheWall, DestroyedColliderLeavesSilently) {
    rt.RunFor(0.2);
    ASSERT_EQ(itemEvents->events, (std::vector<std::string>{"enter Bottom"}));
    // After 0.2 s the item is at about z = 0, in the middle of the wall. Removing the collider
    // there ends the overlap without an exit for either node.
    Destroy(collider);
    Destroy(body);
    rt.RunFor(0.5);
    EXPECT_EQ(itemEvents->events, (std::vector<std::string>{"enter Bottom"}));
    EXPECT_EQ(wallEvents->events, (std::vector<std::string>{"enter Item"}));
}

TEST(Trigger, StaticTriggerLetsBodiesFallThroughAndReports) {
    Runtime rt;
    Floor();
    Node* zone = StaticBox("Zone", {0, 3, 0}, {4, 1, 4});
    zone->GetComponent<Collider>()->SetIsTrigger(true);
    auto* zoneEvents = zone->AddComponent<Recorder>();
    Node* box = BoxBody("Box", {0, 6, 0});
    rt.RunFor(2.0);
    // At rest the box's top is at y = 1, below the zone's lower face at 2.5, so the exit must have
    // come.
    EXPECT_NEAR(box->GetTransform().Position().y, 0.5f, 0.05f);
    EXPECT_EQ(zoneEvents->events, (std::vector<std::string>{"enter Box", "exit Box"}));
}

TEST(Trigger, SwitchingBackToSolidMakesABodyRestAgain) {
    Runtime rt;
    Floor();
    StaticBox("Shelf", {0, 2.5f, 0}, {4, 1, 4}); // top at y = 3
    Node* box = BoxBody("Box", {0, 6, 0});
    auto* c = box->GetComponent<Collider>();
    c->SetIsTrigger(true);
    // With its centre below 1.5 the box's top is below the shelf's underside at y = 2, so turning
    // solid cannot catch it inside the shelf.
    rt.RunUntil([&] { return box->GetTransform().Position().y < 1.5f; }, 3.0);
    c->SetIsTrigger(false); // below the shelf now: it lands on the floor
    rt.RunFor(2.0);
    EXPECT_NEAR(box->GetTransform().Position().y, 0.5f, 0.05f);
}

} // namespace
