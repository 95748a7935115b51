/*
 * Tests the scene from creating nodes to running frames: lifecycle and activation, parenting and
 * transforms, prefabs and clones, frame hooks and posted work. Lifecycle tests read one shared
 * event list that Probe appends to and the fixture clears before each test. Prefab tests use
 * Linker, whose registered fields are filled from JSON. Some effects are immediate and others wait
 * for a frame, so many tests compare the state before and after RunFrames.
 */
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Outlives each test's runtime, so entries from one test would still be here in the next if SetUp
// did not clear them.
std::vector<std::string> events;

class Probe : public Component {
public:
    std::string tag = "probe";
    void Awake() override { events.push_back(tag + " Awake"); }
    void OnEnable() override { events.push_back(tag + " OnEnable"); }
    void Start() override { events.push_back(tag + " Start"); }
    void Update() override { events.push_back(tag + " Update"); }
    void OnDisable() override { events.push_back(tag + " OnDisable"); }
    void OnDestroy() override { events.push_back(tag + " OnDestroy"); }
};

// The tolerance absorbs the rounding of rotations, which rarely give exact values.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

struct SceneTest : ::testing::Test {
    Runtime rt;
    void SetUp() override { events.clear(); }
};

} // namespace

TEST_F(SceneTest, LifecycleRunsInFrameOrderAndDestroyIsDeferred) {
    Node* n = Node::Create("A");
    auto* p = n->AddComponent<Probe>();
    // Awake and OnEnable run inside AddComponent, before any frame. Start waits for the first
    // frame and comes just before the first Update.
    EXPECT_EQ(events, (std::vector<std::string>{"probe Awake", "probe OnEnable"}));
    rt.RunFrames(1);
    EXPECT_EQ(events.back(), "probe Update");
    EXPECT_EQ(events[2], "probe Start");

    Ref<Probe> ref(p);
    Ref<Node> nodeRef(n);
    events.clear();
    // Only marks the node: the probe still gets this frame's Update, then OnDisable and OnDestroy
    // when the frame ends.
    Destroy(n);
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    rt.RunFrames(1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(nodeRef);
    EXPECT_EQ(events, (std::vector<std::string>{"probe Update", "probe OnDisable", "probe OnDestroy"}));
}

TEST_F(SceneTest, RefsOfChildrenAndComponentsReadAbsentAfterTheParentIsDestroyed) {
    Node* root = Node::Create("Root");
    Node* child = Node::Create("Child", root);
    Ref<Node> childRef(child);
    Ref<Probe> probeRef(child->AddComponent<Probe>());
    // Takes the whole subtree at once, with no frame in between, so refs to the child and to its
    // component must read as absent right away.
    rt.DestroyImmediate(root);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(probeRef);
    EXPECT_EQ(probeRef.Get(), nullptr);
}

TEST_F(SceneTest, ActivationPropagatesAndComponentsFollow) {
    Node* root = Node::Create("Root");
    Node* child = Node::Create("Child", root);
    child->AddComponent<Probe>();
    events.clear();
    root->SetActive(false);
    EXPECT_FALSE(child->ActiveInHierarchy());
    // The child's own flag is untouched; it is inactive because its parent is.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_EQ(events, (std::vector<std::string>{"probe OnDisable"}));
    child->SetActive(false);
    // A node is active when its own flag and those above it are set. The child turned itself off
    // in the meantime, so turning on the root is not enough.
    root->SetActive(true);
    EXPECT_FALSE(child->ActiveInHierarchy());
    child->SetActive(true);
    EXPECT_EQ(events.back(), "probe OnEnable");
}

TEST_F(SceneTest, AComponentAddedToAnInactiveNodeWakesWhenTheNodeTurnsActive) {
    Node* n = Node::Create("N");
    n->SetActive(false);
    n->AddComponent<Probe>();
    // On an inactive node even Awake is put off, not just OnEnable.
    EXPECT_TRUE(events.empty());
    n->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"probe Awake", "probe OnEnable"}));
}

TEST_F(SceneTest, SiblingOrderCanBeChanged) {
    Node* parent = Node::Create("P");
    Node* a = Node::Create("a", parent);
    Node* b = Node::Create("b", parent);
    Node* c = Node::Create("c", parent);
    // Joins the children's names in sibling order, so "cab" means that c comes first.
    auto names = [&] {
        std::string s;
        for (size_t i = 0; i < parent->ChildCount(); ++i) s += parent->Child(i)->Name();
        return s;
    };
    EXPECT_EQ(names(), "abc");
    c->SetAsFirstSibling();
    EXPECT_EQ(names(), "cab");
    c->SetAsLastSibling();
    EXPECT_EQ(names(), "abc");
    // The index counts the siblings without the moved node: a leaves "abc" and goes in at 1 of
    // "bc", giving "bac".
    a->SetSiblingIndex(1);
    EXPECT_EQ(names(), "bac");
    EXPECT_EQ(b->SiblingIndex(), 0);
    EXPECT_EQ(parent->Find("c"), c);
}

TEST_F(SceneTest, ReparentingKeepsOrResetsTheWorldPlacement) {
    Node* from = Node::Create("From");
    from->GetTransform().SetPosition({1, 2, 3});
    Node* to = Node::Create("To");
    to->GetTransform().SetPosition({10, 0, 0});
    to->GetTransform().SetLocalEulerAngles({0, 0, 90});
    to->GetTransform().SetLocalScale({2, 2, 2});
    Node* item = Node::Create("Item", from);
    item->GetTransform().SetLocalPosition({1, 0, 0});
    Vector3 world = item->GetTransform().Position();
    // From is neither rotated nor scaled, so the positions simply add up: (1, 2, 3) + (1, 0, 0).
    ExpectNear(world, {2, 2, 3});

    // With true the world placement stays and the local values are worked out anew. The offset
    // from To is (-8, 2, 3); turned back by 90 degrees it is (2, 8, 3), and halved for the scale
    // it becomes the local position (1, 4, 1.5). The local scale drops to 0.5 to cancel To's 2.
    item->SetParent(to, true);
    ExpectNear(item->GetTransform().Position(), world);
    ExpectNear(item->GetTransform().LossyScale(), {1, 1, 1});

    item->SetParent(from, false);
    item->SetParent(to, false);
    // Local values stay; the world follows the new parent (rotated 90 degrees, scaled 2).
    ExpectNear(item->GetTransform().Position(), to->GetTransform().TransformPoint(item->GetTransform().LocalPosition()));
}

TEST_F(SceneTest, ReparentingRefusesCycles) {
    LogCapture capture;
    Node* a = Node::Create("a");
    Node* b = Node::Create("b", a);
    // Here b is already below a, so this would close a loop. A refused call returns false and
    // leaves the tree as it was.
    EXPECT_FALSE(a->SetParent(b));
    EXPECT_FALSE(a->SetParent(a));
    EXPECT_EQ(b->Parent(), a);
    EXPECT_TRUE(capture.HasError("Node::SetParent(): \"a\" cannot become a child of itself or of its own descendant"));
}

TEST_F(SceneTest, EulerAnglesAndTheRightAxisSetter) {
    struct Case {
        Vector3 euler;
    };
    // Each angle lies between 0 and 90 and x stays well below 90, so the conversion to a rotation
    // and back gives the same three numbers and not an equivalent set.
    for (Case c : {Case{{0, 0, 90}}, Case{{30, 0, 0}}, Case{{0, 45, 0}}, Case{{10, 20, 30}}}) {
        Node* n = Node::Create("n");
        n->GetTransform().SetLocalEulerAngles(c.euler);
        ExpectNear(n->GetTransform().LocalEulerAngles(), c.euler);
    }
    Node* n = Node::Create("arrow");
    // Turning the right axis from (1, 0, 0) to (0, 1, 0) is a quarter turn about z, hence the (0,
    // 0, 90).
    n->GetTransform().SetRight(Vector3{0, 1, 0});
    ExpectNear(n->GetTransform().Right(), {0, 1, 0});
    ExpectNear(n->GetTransform().EulerAngles(), {0, 0, 90});
}

// ---- prefabs ---------------------------------------------------------------------------------

namespace {
class Linker : public Component {
public:
    float speed = 0;
    std::string label;
    Ref<Node> target;
    Ref<Linker> peer;
    std::vector<Vector3> points;
    // Noted during Awake, because a look at target after Instantiate could not tell whether it was
    // set before or after Awake ran.
    bool targetSetAtAwake = false;
    void Awake() override { targetSetAtAwake = static_cast<bool>(target); }
};
// These names are the keys under "fields" in the JSON. The flag targetSetAtAwake is not
// registered, so a prefab has no key for it.
TRAYFALL_COMPONENT(Linker) {
    type.Field("speed", &Linker::speed)
        .Field("label", &Linker::label)
        .Field("target", &Linker::target)
        .Field("peer", &Linker::peer)
        .Field("points", &Linker::points);
}

// The path goes into the JSON text as it is, so it must not need escaping. References are written
// as paths below the window: "target" leads to a node, while "peer" names the node that carries
// the wanted component. Panel starts inactive and has an empty target.
Json WindowPrefab(const std::string& targetPath) {
    return Json::parse(R"({
        "name": "Window", "tag": "UI", "layer": 5,
        "transform": {"position": [1, 2, 3]},
        "components": [{"type": "Linker", "fields": {"speed": 2.5, "label": "start",
                        "target": ")" + targetPath + R"(", "peer": "Panel", "points": [[1,2,3],[4,5,6]]}}],
        "children": [{"name": "Panel", "active": false,
                      "components": [{"type": "Linker", "fields": {"target": ""}}],
                      "children": [{"name": "btnStart"}]}]
    })");
}
} // namespace

TEST_F(SceneTest, PrefabFieldsAndReferencesAreWiredBeforeAwake) {
    Node* w = Prefab::Instantiate(WindowPrefab("Panel/btnStart"));
    auto* l = w->GetComponent<Linker>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(w->Tag(), "UI");
    EXPECT_EQ(w->Layer(), 5);
    EXPECT_FLOAT_EQ(l->speed, 2.5f);
    EXPECT_EQ(l->label, "start");
    EXPECT_EQ(l->target.Get(), w->Find("Panel/btnStart"));
    // The path is the same kind as for a node, but the field is a Ref<Linker>, so it resolves to
    // the component on Panel.
    EXPECT_EQ(l->peer.Get(), w->Find("Panel")->GetComponent<Linker>());
    EXPECT_EQ(l->points.size(), 2u);
    EXPECT_TRUE(l->targetSetAtAwake);
    EXPECT_FALSE(w->Find("Panel")->ActiveSelf());
    ExpectNear(w->GetTransform().LocalPosition(), {1, 2, 3});
}

TEST_F(SceneTest, PrefabErrorsNameThePathAndLeaveNothingBehind) {
    // Compared again after each failed build, to show that a half-built tree does not stay among
    // the roots.
    size_t roots = rt.Roots().size();
    try {
        Prefab::Instantiate(WindowPrefab("Panel/btnMissing"));
        FAIL() << "expected a PrefabError";
    } catch (const PrefabError& e) {
        EXPECT_NE(std::string(e.what()).find("names \"Panel/btnMissing\", which does not exist"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("Window Linker.target"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rt.Roots().size(), roots);

    Json unknown = Json::parse(R"({"name": "X", "components": [{"type": "NoSuchThing"}]})");
    EXPECT_THROW(Prefab::Instantiate(unknown), PrefabError);
    // The type is known here, but a string is no value for a float field.
    Json wrongKind = Json::parse(R"({"name": "X", "components": [{"type": "Linker", "fields": {"speed": "fast"}}]})");
    EXPECT_THROW(Prefab::Instantiate(wrongKind), PrefabError);
    EXPECT_EQ(rt.Roots().size(), roots);
}

TEST_F(SceneTest, CloneCopiesTheTreeAndRemapsInnerReferences) {
    Node* w = Prefab::Instantiate(WindowPrefab("Panel/btnStart"));
    Node* copy = Prefab::Clone(*w);
    ASSERT_NE(copy, w);
    auto* l = copy->GetComponent<Linker>();
    // The path is looked up in the copy: a reference that stays inside the tree must lead to the
    // copy's own button, not to the original's.
    EXPECT_EQ(l->target.Get(), copy->Find("Panel/btnStart"));
    EXPECT_NE(l->target.Get(), w->Find("Panel/btnStart"));
    EXPECT_EQ(l->label, "start");
}

TEST_F(SceneTest, APassRunsTheHooksItStartedWithAndChangesTakeEffectAfterIt) {
    std::vector<std::string> ran;
    int a = 0, c = 0;
    // Both ids are captured by reference, as they are assigned after their lambdas are made. They
    // are set by the time a frame runs the hooks.
    a = rt.AddHook(FrameHook::Animate, [&](float) {
        ran.push_back("A");
        // B has run first, so the list reaches 2 when A adds itself in the first frame.
        if (ran.size() == 2) {
            rt.RemoveHook(c); // later in this pass: it still runs this once
            rt.RemoveHook(a); // itself
            rt.AddHook(FrameHook::Animate, [&](float) { ran.push_back("D"); });
            rt.AddHook(FrameHook::Render, [&](float) { ran.push_back("R"); }); // a later step of this frame
        }
    });
    // The order of -1 puts B ahead of A although it is added later; A and C share the default and
    // run in the order they were added.
    rt.AddHook(FrameHook::Animate, [&](float) { ran.push_back("B"); }, -1);
    c = rt.AddHook(FrameHook::Animate, [&](float) { ran.push_back("C"); });
    rt.RunFrames(1);
    // C was removed while the pass ran and still gets its turn, while D was added to the same pass
    // and has to wait. R runs because the Render pass had not begun yet.
    EXPECT_EQ(ran, (std::vector<std::string>{"B", "A", "C", "R"}));
    ran.clear();
    rt.RunFrames(1);
    // The changes are in force now: A and C are gone, and D has joined.
    EXPECT_EQ(ran, (std::vector<std::string>{"B", "D", "R"}));
}

TEST_F(SceneTest, AHookThatThrowsLeavesTheHookListsUsable) {
    int fixed = rt.AddHook(FrameHook::FixedStep, [](float) { throw std::runtime_error("broken"); });
    // The runtime does not swallow a hook's exception; it comes out of RunFrames and cuts the pass
    // short.
    EXPECT_THROW(rt.RunFrames(2), std::runtime_error);
    // Changes made during a pass wait for its end, and the broken pass never reached its normal
    // end. This removal and the next AddHook must take effect all the same, or the old hook would
    // throw again.
    rt.RemoveHook(fixed);
    int runs = 0;
    rt.AddHook(FrameHook::FixedStep, [&](float) { ++runs; });
    rt.RunFrames(3);
    EXPECT_GT(runs, 0);
}

TEST_F(SceneTest, PostedWorkRunsAtTheNextFrameInOrder) {
    std::vector<int> ran;
    rt.Post([&] {
        ran.push_back(1);
        // Posted while the queue is being worked off, so it is left for the next frame and does
        // not run right after 2.
        rt.Post([&] { ran.push_back(3); }); // the frame after
    });
    rt.Post([&] { ran.push_back(2); });
    // Post just queues the work; nothing runs until a frame does.
    EXPECT_TRUE(ran.empty());
    rt.RunFrames(1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    rt.RunFrames(1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}
