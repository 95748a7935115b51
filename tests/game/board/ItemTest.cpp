/*
 * Drives single items through their life on the board and in the tray: dropping, flying into a
 * slot, sliding, spinning, selection, being thrown back, squeezing and release. The fixture builds
 * a small item by hand and steps a manual clock, so states and callbacks can be checked to the
 * frame; Placed() is the shared starting point for tests that begin in the tray. A derived fixture
 * adds a floor and a wall for the throw. The last two tests load shipped prefabs instead, for the
 * tray pose and for a whole pile of items.
 */
#include "game/board/Item.h"
#include "game/flow/GameController.h"
#include "game/foundation/ResourceManager.h"
#include "game/tables/GameData.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tweens.h"

#include <gtest/gtest.h>

#include <filesystem>

using engine::Node;
using engine::Vector3;
namespace fs = std::filesystem;

namespace {

// Compares each component on its own, so a failure shows which axis is off. The reported line is
// the one in here, not the caller's.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Items built the way the item resources are (a body, a box collider, a model with materials), with
// the shipped tables and sounds behind them; frames of 1/60 s.
class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resource root is set through static calls and outlives the test, so it is kept here
        // and put back in TearDown.
        savedRoot = engine::Resources::Root();
        engine::Resources::SetRoot(fs::path(TRAYFALL_ASSETS_DIR) / "Resources");
        // Emptied here and again in TearDown, so that no entry passes from one test to the next.
        ResourceManager::ht.clear();
        engine::PlayerPrefs::UseInMemory();
        // Fixes the clock, which lets the tests count in frames: 6 frames are 0.1 s, 30 frames
        // half a second.
        rt.SetManualDelta(1.0f / 60);
        // These values come back in the expectations: Id() is 2, and an item in the tray has scale
        // 1.19 and local height 0.4.
        info.id = 2;
        info.boxScaleRate = 1.19f;
        info.boxPositionY = 0.4f;
    }
    void TearDown() override {
        ResourceManager::ht.clear();
        engine::Resources::SetRoot(savedRoot);
    }

    // The body, the collider and the model with its renderer must be in place before Init, which
    // picks up the collider and the renderers. Init also gives the item its falling speed, so a
    // test that wants it to hang still has to stop it.
    Item* MakeItem(Vector3 position, Node* parent = nullptr) {
        Node* n = Node::Create("Fruit_Strawberry", parent);
        n->GetTransform().SetPosition(position);
        n->AddComponent<engine::Rigidbody>();
        n->AddComponent<engine::BoxCollider>()->SetSize({0.8f, 0.8f, 0.8f});
        Node* model = Node::Create("Model", n);
        auto* r = model->AddComponent<engine::MeshRenderer>();
        // Two materials, because the outline is read from the second one.
        r->materials = {std::make_shared<engine::Material>("Standard"), std::make_shared<engine::Material>("Standard")};
        auto* item = n->AddComponent<Item>();
        item->Init(info);
        return item;
    }
    // The fallback of -1 keeps a material without the property apart from one whose outline is
    // off, which gives 0.
    float Outline(Item* item) { return item->meshRenderers.at(0)->materials.at(1)->GetFloat("_OutlineFactor", -1); }
    Item* Placed(Node* slot) {
        // Starts one unit beside the slot, so the flight at speed 50 takes 1 / 50 = 0.02 s and the
        // 0.1 s below covers it with room to spare.
        Item* item = MakeItem(slot->GetTransform().Position() + Vector3{1, 0, 0});
        item->MoveToResultContent(&slot->GetTransform(), nullptr, 50, true);
        rt.RunFor(0.1);
        EXPECT_EQ(item->State, Item::ItemState::Placed);
        return item;
    }
    // Also brings the controller into being: the fixture makes none, and until the first call here
    // items find no running game and do not spin.
    static void SetGameState(GameState s) { GameController::Instance()->State = s; }

    // As a member it is built before SetUp and destroyed after TearDown, so it is there for all
    // nodes a test creates.
    engine::Runtime rt;
    fs::path savedRoot;
    XlsxInfo::ItemInfo info;
};

TEST_F(ItemTest, InitReadiesTheItemToDrop) {
    Item* item = MakeItem({0, 5, 0});
    EXPECT_EQ(item->State, Item::ItemState::Idle);
    EXPECT_EQ(item->Id(), 2);
    EXPECT_TRUE(item->CanPlace());
    ExpectNear(item->tr->LocalScale(), {1, 1, 1});
    // The drop speed is set by Init itself, before any frame has run.
    ExpectNear(item->itemRigidbody->Velocity(), {0, -20, 0});
    EXPECT_EQ(item->itemCollider, item->GetNode().GetComponent<engine::Collider>());
    ASSERT_EQ(item->meshRenderers.size(), 1u);
    EXPECT_FLOAT_EQ(Outline(item), 0);
    EXPECT_EQ(item->GetNode().Layer(), engine::LayerMask::NameToLayer("Item"));
    engine::RaycastHit hit;
    // Looks straight down from y = 20 onto the item at y = 5, with only the "Item" layer in the
    // mask: it hits only if the item's collider is already on that layer.
    ASSERT_TRUE(engine::Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit, 100, engine::LayerMask::GetMask({"Item"})));
    EXPECT_EQ(hit.node, &item->GetNode());
}

// Five units from its slot at speed 50: a tenth of a second, then it rests in the slot.
TEST_F(ItemTest, FirstFlightIntoTheTrayTakesDistanceOverSpeedAndLands) {
    Node* slot = Node::Create("Slot");
    Item* item = MakeItem({5, 0, 0});
    int calls = 0;
    Item::ItemState stateInCallback{};
    float duration = item->MoveToResultContent(
        &slot->GetTransform(),
        [&](Item* i) {
            ++calls;
            stateInCallback = i->State;
        },
        50, true);
    // The distance is measured to the slot's own position, without the resting height: 5 / 50 =
    // 0.1 s, though the item ends 0.4 above the slot.
    EXPECT_FLOAT_EQ(duration, 0.1f);
    EXPECT_EQ(item->State, Item::ItemState::Placing);
    EXPECT_TRUE(item->IsMoving());
    EXPECT_TRUE(item->isRotating);
    EXPECT_FALSE(item->itemRigidbody->UseGravity());
    EXPECT_TRUE(item->itemCollider->IsTrigger());
    // The falling speed of 20 from Init has to be gone, or it would pull the item off its flight.
    ExpectNear(item->itemRigidbody->Velocity(), {});
    EXPECT_EQ(item->tr->Parent(), &slot->GetTransform());
    // Five frames are 0.083 s, just short of the 0.1 s flight; the sixth completes it and fires
    // the callback.
    rt.RunFrames(5);
    EXPECT_EQ(calls, 0);
    rt.RunFrames(1);
    EXPECT_EQ(calls, 1);
    // The callback runs before the state changes: it still sees Placing, and Placed follows within
    // the same frame.
    EXPECT_EQ(stateInCallback, Item::ItemState::Placing);
    EXPECT_EQ(item->State, Item::ItemState::Placed);
    EXPECT_FALSE(item->IsMoving());
    ExpectNear(item->tr->LocalPosition(), {0, 0.4f, 0});
    ExpectNear(item->tr->LocalScale(), {1.19f, 1.19f, 1.19f});
    rt.RunFor(0.5); // no gravity in the tray
    ExpectNear(item->tr->LocalPosition(), {0, 0.4f, 0});
}

TEST_F(ItemTest, SlideKeepsStatePhysicsAndRotation) {
    Node* a = Node::Create("SlotA");
    Node* b = Node::Create("SlotB");
    b->GetTransform().SetPosition({1.5f, 0, 0});
    Item* item = Placed(a);
    SetGameState(GameState::Gaming);
    rt.RunFor(0.3); // it spins in its slot
    engine::Quaternion turned = item->tr->Rotation();
    // A marker value: a slide must leave the body alone, so this has to read the same after the
    // call.
    item->itemRigidbody->SetAngularVelocity({0, 1, 0});
    Item::ItemState stateInCallback{};
    float duration = item->MoveToResultContent(
        &b->GetTransform(), [&](Item* i) { stateInCallback = i->State; }, 30, false);
    // The item stands 0.4 above slot A and the distance runs to slot B's own position: sqrt(1.5² +
    // 0.4²) = 1.552, at speed 30 about 0.052 s.
    EXPECT_NEAR(duration, std::sqrt(1.5f * 1.5f + 0.4f * 0.4f) / 30, 1e-5f);
    EXPECT_EQ(item->State, Item::ItemState::Placed);
    EXPECT_LT(engine::Quaternion::Angle(item->tr->Rotation(), turned), 0.01f); // no snap
    ExpectNear(item->itemRigidbody->AngularVelocity(), {0, 1, 0});
    EXPECT_FALSE(item->itemRigidbody->UseGravity());
    EXPECT_TRUE(item->itemCollider->IsTrigger());
    rt.RunFor(duration + 0.02);
    // Unlike on a first flight, the state stays Placed all the way through a slide.
    EXPECT_EQ(stateInCallback, Item::ItemState::Placed);
    EXPECT_EQ(item->tr->Parent(), &b->GetTransform());
    ExpectNear(item->tr->LocalPosition(), {0, 0.4f, 0});
}

// ResetRotation works as a switch: a call during a running re-alignment cancels it and hands the
// item back to its spin.
TEST_F(ItemTest, ResetRotationTwiceLeavesTheItemSpinning) {
    Item* item = Placed(Node::Create("Slot"));
    SetGameState(GameState::Gaming);
    item->ResetRotation(0.5f);
    EXPECT_TRUE(item->isResetItemRotation);
    EXPECT_TRUE(item->rotateTweener.IsActive());
    rt.RunFor(0.1);
    EXPECT_FLOAT_EQ(item->rotatedEulers.y, 0); // no spin while re-aligning
    item->ResetRotation(0.5f);
    EXPECT_FALSE(item->isResetItemRotation);
    EXPECT_FALSE(item->rotateTweener.IsActive());
    rt.RunFor(0.5);
    // The spin is 100 degrees per second, so the half second after the cancel gives 50; the 0.1 s
    // spent re-aligning adds nothing.
    EXPECT_NEAR(item->rotatedEulers.y, 50, 1.0f);
}

TEST_F(ItemTest, ReAlignmentEndsByItself) {
    Item* item = Placed(Node::Create("Slot"));
    SetGameState(GameState::Gaming);
    // Lets the item turn by about 40 degrees first, so that there is something to re-align.
    rt.RunFor(0.4);
    item->ResetRotation(0.2f);
    rt.RunFor(0.2);
    EXPECT_FALSE(item->isResetItemRotation);
    // Back at the tray angles, give or take the frame of spin after the end.
    EXPECT_LT(engine::Quaternion::Angle(item->tr->LocalRotation(), engine::Quaternion::Identity()), 2.0f);
}

TEST_F(ItemTest, SelectingDuringTheUnselectTweenTakesOverFromThere) {
    Item* item = MakeItem({0, 0.4f, 0});
    // There is no floor in this test; without these two lines the item would drop away at the
    // speed Init gave it.
    item->itemRigidbody->SetUseGravity(false);
    item->itemRigidbody->SetVelocity({});
    item->OnSelect();
    rt.RunFor(0.25);
    ExpectNear(item->tr->LocalScale(), {1.4f, 1.4f, 1.4f});
    EXPECT_FLOAT_EQ(Outline(item), 0.1f);
    item->OnUnselect();
    EXPECT_FLOAT_EQ(Outline(item), 0);
    // Stops partway through the shrinking; the two asserts below make sure the scale really is
    // between 1 and 1.4, or the takeover would not be tested.
    rt.RunFrames(4);
    float reached = item->tr->LocalScale().x;
    ASSERT_GT(reached, 1.0f);
    ASSERT_LT(reached, 1.4f);
    item->OnSelect();
    rt.RunFrames(1);
    // Growing from the first frame on shows that the shrinking tween is gone and that the new one
    // starts at the scale reached, not at 1.
    EXPECT_GT(item->tr->LocalScale().x, reached);
    rt.RunFor(0.25);
    ExpectNear(item->tr->LocalScale(), {1.4f, 1.4f, 1.4f});
    EXPECT_FLOAT_EQ(Outline(item), 0.1f);
    EXPECT_FALSE(engine::Tweens::IsTweening(item->tr));
}

TEST_F(ItemTest, NoSpinUnlessTheGameIsRunning) {
    Item* item = Placed(Node::Create("Slot"));
    ASSERT_TRUE(item->isRotating);
    rt.RunFor(0.5);
    EXPECT_FLOAT_EQ(item->rotatedEulers.y, 0); // no controller yet
    SetGameState(GameState::Pausing);
    rt.RunFor(0.5);
    EXPECT_FLOAT_EQ(item->rotatedEulers.y, 0);
    SetGameState(GameState::Gaming);
    rt.RunFor(0.5);
    EXPECT_NEAR(item->rotatedEulers.y, 50, 1.0f);
    EXPECT_FLOAT_EQ(item->eulers.x, 0);
    // Frames go on running at time scale 0 but the spin must not advance. The scale is set through
    // a static call, so it is put back to 1 at the end.
    engine::Time::SetTimeScale(0);
    float before = item->rotatedEulers.y;
    rt.RunFor(0.5);
    EXPECT_FLOAT_EQ(item->rotatedEulers.y, before);
    engine::Time::SetTimeScale(1);
}

// The tray lies below the play area's lower wall "Bottom"; a thrown-back item flies up through it.
class ThrowBackTest : public ItemTest {
protected:
    // The floor's top is at y = 0 and the wall spans z from -6.1 to -5.1, between the slot at z =
    // -7.5 and the play area. The wall's name is a parameter because the item goes by it: the same
    // box under another name does not end the throw.
    void Build(const std::string& wallName) {
        Node* floor = Node::Create("Floor");
        floor->GetTransform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<engine::BoxCollider>()->SetSize({100, 1, 100});
        Node* wall = Node::Create(wallName);
        wall->GetTransform().SetPosition({0, 1, -5.6f});
        wall->AddComponent<engine::BoxCollider>()->SetSize({12, 2, 1});
        slot = Node::Create("Slot");
        slot->GetTransform().SetPosition({0, 0.2f, -7.5f});
        item = Placed(slot);
    }
    Node* slot = nullptr;
    Item* item = nullptr;
};

TEST_F(ThrowBackTest, ItemThatLeavesTheBottomWallTurnsIdleWithGravity) {
    Build("Bottom");
    item->ThrowToScene();
    EXPECT_EQ(item->State, Item::ItemState::ThrowBack);
    EXPECT_TRUE(item->IsThrowing());
    EXPECT_TRUE(item->CanPlace());
    EXPECT_FALSE(item->isRotating);
    ExpectNear(item->itemRigidbody->Velocity(), {0, 4, 15});
    // After 0.05 s the item has moved 0.75 to z = -6.75 and its front has not reached the wall
    // yet. It is clear of the far side after roughly 0.2 s, and only then does gravity return.
    rt.RunFor(0.05);
    EXPECT_EQ(item->State, Item::ItemState::ThrowBack);
    rt.RunFor(2.0);
    EXPECT_EQ(item->State, Item::ItemState::Idle);
    EXPECT_TRUE(item->itemRigidbody->UseGravity());
    EXPECT_FALSE(item->itemCollider->IsTrigger());
    Vector3 p = item->tr->Position();
    EXPECT_GT(p.z, -5.0f);
    EXPECT_LT(p.y, 1.0f); // it came down onto the floor
    EXPECT_GT(p.y, 0.0f);
}

TEST_F(ThrowBackTest, ItemThatNeverLeavesTheBottomWallStaysThrownWithoutGravity) {
    Build("Top");
    item->ThrowToScene();
    rt.RunFor(1.0);
    EXPECT_EQ(item->State, Item::ItemState::ThrowBack);
    EXPECT_FALSE(item->itemRigidbody->UseGravity());
    EXPECT_TRUE(item->itemCollider->IsTrigger());
    // From about y = 0.6 at a steady 4 units per second it is near 4.6 after one second; with
    // gravity it would have come down again.
    EXPECT_GT(item->tr->Position().y, 3.0f); // still flying in a straight line
}

TEST_F(ItemTest, SqueezeStepsOutThenClosesOntoTheMiddleItem) {
    Node* slot = Node::Create("Slot");
    Item* item = Placed(slot);
    Node* middle = Node::Create("Middle");
    middle->GetTransform().SetPosition({1.2f, 0.4f, 0});
    int calls = 0;
    item->MoveToLocalX([&] { ++calls; }, 0.3f, &middle->GetTransform());
    // Moved far off on purpose: the target must have been taken when the call was made, not
    // followed during the motion.
    middle->GetTransform().SetPosition({9, 9, 9}); // where it stood when the squeeze began counts
    rt.RunFor(0.1);
    // The motion has two parts: by 0.1 s the item has stepped out to local x = 0.3, and 0.2 s
    // later it has closed onto the target and called back once.
    EXPECT_NEAR(item->tr->LocalPosition().x, 0.3f, 1e-4f);
    EXPECT_EQ(calls, 0);
    rt.RunFor(0.2);
    ExpectNear(item->tr->Position(), {1.2f, 0.4f, 0});
    EXPECT_EQ(calls, 1);
}

TEST_F(ItemTest, ReleasingPhysicsThenTheItem) {
    Item* item = Placed(Node::Create("Slot"));
    item->ReleasePhysics();
    EXPECT_FALSE(item->isRotating);
    // The item's pointer is cleared at once, while the components are checked after the next
    // frame.
    EXPECT_EQ(item->itemRigidbody, nullptr);
    rt.RunFrames(1);
    EXPECT_EQ(item->GetNode().GetComponent<engine::Rigidbody>(), nullptr);
    EXPECT_EQ(item->GetNode().GetComponent<engine::Collider>(), nullptr);
    // A Ref turns false once its node is destroyed, where a plain pointer would dangle.
    engine::Ref<Node> node(&item->GetNode());
    item->Release();
    rt.RunFrames(1);
    EXPECT_FALSE(node);
}

// The shipped item resources, as the board drops them: 90 items in batches into a walled play area
// of a 1080 x 1920 screen under doubled gravity; after ten seconds all lie inside.
TEST_F(ItemTest, AShippedKindTurnsToItsTrayPoseOnTheWayAndBouncesAsItLands) {
    // A cactus stands on the board; in the tray it shows its side, its top up the screen.
    auto cactus = std::find_if(GameData::ItemInfoDic().begin(), GameData::ItemInfoDic().end(),
                               [](const auto& row) { return row.second.prefabName == "Garden_Cactus"; });
    ASSERT_NE(cactus, GameData::ItemInfoDic().end());
    const XlsxInfo::ItemInfo& record = cactus->second;
    Item* item = ResourceManager::LoadAsset<Item>(record.pathName + record.prefabName, false, nullptr);
    ASSERT_NE(item, nullptr);
    item->Init(record.Clone());
    ASSERT_GT(item->trayScale, 0) << "the models step fitted its tray pose";
    // The tray pose is turned on this transform and not on the item's root, so the rotation checks
    // below read it from here.
    engine::Transform* look = item->Look();
    ASSERT_NE(look, nullptr);
    Node* slot = Node::Create("Slot");
    item->tr->SetPosition({3, 0.5f, 0});
    float flight = item->MoveToResultContent(&slot->GetTransform(), nullptr, 50, true);
    rt.RunFor(flight / 2);
    EXPECT_GT(engine::Quaternion::Angle(look->LocalRotation(), engine::Quaternion::Identity()), 20.0f) << "turning on its way";
    // The extra 0.02 s is a little more than one frame, so the landing is passed whatever the
    // rounding of the two halves.
    rt.RunFor(flight / 2 + 0.02f);
    EXPECT_EQ(item->State, Item::ItemState::Placed);
    // Scale and height come from the item's own trayScale and trayLift here, where the hand-built
    // items use boxScaleRate and boxPositionY.
    EXPECT_NEAR(item->tr->LocalScale().x, item->trayScale, 1e-3f);
    EXPECT_NEAR((item->tr->LocalPosition() - Vector3{0, item->trayLift, 0}).Magnitude(), 0, 1e-3f);
    EXPECT_GT(Vector3::Dot(look->LocalRotation() * Vector3::Up(), Vector3::Forward()), 0.99f) << "top up the screen";
    // Has to be read right after the landing: once landDuration is over the scale is back at 1.
    EXPECT_GT(std::fabs(look->LocalScale().x - 1), 0.02f) << "the bounce";
    rt.RunFor(item->landDuration);
    EXPECT_NEAR(look->LocalScale().x, 1, 1e-3f) << "over, at its own size";
    // Thrown back into the play area, it turns back to the pose it rests in.
    item->ThrowToScene();
    rt.RunFor(Item::UprightSeconds + 0.02f);
    EXPECT_LT(engine::Quaternion::Angle(look->LocalRotation(), engine::Quaternion::Identity()), 0.5f);
    EXPECT_LT(look->LocalPosition().Magnitude(), 1e-3f);
}

TEST_F(ItemTest, ShippedItemsDroppedIntoThePlayAreaStayInside) {
    engine::Physics::SetGravity(engine::Physics::Gravity() * 2);
    const float w = 10.8f, h = 11.2f, wall = 1.0f, height = 4.0f;
    auto box = [](const char* name, Vector3 at, Vector3 size) {
        Node* n = Node::Create(name);
        n->GetTransform().SetPosition(at);
        n->AddComponent<engine::BoxCollider>()->SetSize(size);
    };
    // The floor's top is at y = 0 and it reaches under the walls, whose inner faces stand at x =
    // ±5.4 and z = ±5.6.
    box("Floor", {0, -wall / 2, 0}, {w + 2 * wall, wall, h + 2 * wall});
    box("Left", {-w / 2 - wall / 2, height / 2, 0}, {wall, height, h});
    box("Right", {w / 2 + wall / 2, height / 2, 0}, {wall, height, h});
    box("Bottom", {0, height / 2, -h / 2 - wall / 2}, {w, height, wall});
    box("Top", {0, height / 2, h / 2 + wall / 2}, {w, height, wall});
    Node* content = Node::Create("ItemContent");
    const auto& table = GameData::ItemInfoDic();
    std::vector<Item*> items;
    auto kind = table.begin();
    for (int batch = 0; batch < 15; ++batch) {
        for (int k = 0; k < 6; ++k, ++kind) {
            // The iterator runs on across batches and wraps at the end of the table; the check
            // comes before the use, as the step before may have reached the end.
            if (kind == table.end())
                kind = table.begin();
            const XlsxInfo::ItemInfo& record = kind->second;
            Item* item = ResourceManager::LoadAsset<Item>(record.pathName + record.prefabName, true, content);
            ASSERT_NE(item, nullptr) << record.prefabName;
            item->GetNode().SetActive(false);
            item->Init(record.Clone());
            // Six columns from x = -3.5 to 3.5 and five rows from z = -2 to 1.2, half a unit below
            // the top of the walls.
            item->tr->SetPosition({-3.5f + 1.4f * static_cast<float>(k), height - 0.5f, -2.0f + 0.8f * (batch % 5)});
            item->GetNode().SetActive(true);
            items.push_back(item);
        }
        // At 20 units per second or more a batch falls the 3.5 units in under 0.18 s, so it has
        // left the drop height before the next one appears.
        rt.RunFor(0.3);
    }
    rt.RunFor(10.0);
    for (Item* item : items) {
        Vector3 p = item->tr->Position();
        EXPECT_TRUE(p.x > -w / 2 && p.x < w / 2 && p.z > -h / 2 && p.z < h / 2 && p.y > 0 && p.y < height)
            << item->itemInfo.prefabName << " at " << p;
        EXPECT_EQ(item->State, Item::ItemState::Idle);
    }
    // This item was inactive when Init ran, so its renderers must be found on an inactive node
    // too.
    EXPECT_FALSE(items.front()->meshRenderers.empty());
}

} // namespace
