/*
 * Exercises base helpers of the game: singleton components, object pools, path conversion, the
 * resource cache and node helpers. The fixture supplies a Runtime, in which the tests create their
 * nodes, and a LogCapture, because misuse of a pool and failed loads show up as logged errors and
 * empty results. ResourceManager keeps its cache and load counter in static members, so the test
 * that uses them clears the cache before and after.
 */
#include "engine/core/Runtime.h"
#include "engine/io/Resources.h"
#include "game/foundation/ExtensionsScene.h"
#include "game/foundation/ObjectPool.h"
#include "game/foundation/PathUtility.h"
#include "game/foundation/ResourceManager.h"
#include "game/foundation/Singletons.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {
class Counter : public SingletonComponent<Counter> {
public:
    int inits = 0;

protected:
    // The override hides the base version, so it has to call it itself; the counter then shows how
    // often initialisation ran.
    void Init() override {
        SingletonComponent<Counter>::Init();
        ++inits;
    }
};
class Manager : public SingletonManager<Manager> {};

// Counts the Clear() calls, which shows that the pool clears an element when it is released, not
// when it is handed out again.
struct Pooled : IReference {
    int cleared = 0;
    void Clear() override { ++cleared; }
};

struct FoundationTest : ::testing::Test {
    Runtime rt;
    LogCapture capture;
};
} // namespace

TEST_F(FoundationTest, SingletonComponentIsCreatedOnceAndNotReplaced) {
    Counter* first = Counter::Instance();
    EXPECT_EQ(first->GetNode().Name(), "Counter");
    EXPECT_EQ(Counter::Instance(), first);
    Node* other = Node::Create("Other");
    // A second component added by hand is still initialised, but it does not take the place of the
    // one Instance() returns.
    auto* second = other->AddComponent<Counter>();
    EXPECT_EQ(second->inits, 1);
    EXPECT_EQ(Counter::Instance(), first);
    // Destroyed at once, so that the Instance() call right after it already finds the old one
    // gone. The second component is still alive at this point.
    rt.DestroyImmediate(&first->GetNode());
    Counter* fresh = Counter::Instance();
    EXPECT_NE(fresh, nullptr);
    EXPECT_NE(fresh, second) << "a destroyed instance is replaced by a new object, not by a stray one";
}

TEST_F(FoundationTest, SingletonManagerMovesUnderTheGameControllerObject) {
    Manager* m = Manager::Instance();
    // The test creates no holder itself: asking for the instance is enough to have one, with its
    // name and tag set.
    Node* holder = m->GetNode().Parent();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Name(), "GameController");
    EXPECT_TRUE(holder->CompareTag("GameController"));
    EXPECT_EQ(m->GetTransform().LocalPosition(), Vector3::Zero());
}

TEST_F(FoundationTest, ObjectPoolReusesReleasedElementsAndReportsMisuse) {
    ObjectPool<Pooled> pool;
    Pooled* a = pool.Get();
    EXPECT_EQ(pool.CountAll(), 1);
    pool.Release(a);
    EXPECT_EQ(a->cleared, 1);
    EXPECT_EQ(pool.Get(), a);
    EXPECT_EQ(pool.CountAll(), 1);
    // The first element is in use again, so this call and the next have to create new ones, three
    // in all.
    pool.Get();
    Pooled* last = pool.Get();
    pool.ReleaseAll(); // oldest first: `last` ends on top of the stack
    EXPECT_EQ(pool.CountActive(), 0);
    EXPECT_EQ(pool.CountInactive(), 3);

    // This element is no longer in the active list and already lies on top of the stack, so a
    // single call logs both errors.
    pool.Release(last);
    EXPECT_TRUE(capture.HasError("Internal error. Trying to destroy object that is not in m_ActiveList."));
    EXPECT_TRUE(capture.HasError("Internal error. Trying to destroy object that is already released to pool."));
}

TEST_F(FoundationTest, ComponentPoolShowsAndHidesItsElements) {
    struct Item : Component {};
    Node* parent = Node::Create("Pool");
    ComponentPool<Item> pool;
    // The pool gets a function that makes an element, not a finished one, and calls it when it has
    // none to reuse. The parent pointer is captured by value.
    pool.Init([parent] { return Node::Create("item", parent)->AddComponent<Item>(); });
    Item* i = pool.Get();
    EXPECT_TRUE(i->GetNode().ActiveSelf());
    pool.Release(i);
    EXPECT_FALSE(i->GetNode().ActiveSelf());
    Item* j = pool.Get();
    EXPECT_EQ(j, i);
    // With true as the second argument the element goes back while its node stays active.
    pool.Release(j, true);
    EXPECT_TRUE(j->GetNode().ActiveSelf());
}

TEST_F(FoundationTest, RemotePaths) {
    struct Case {
        const char* in;
        const char* remote;
    };
    // Backslashes become slashes everywhere. A drive path and a rooted path both end up with three
    // slashes after "file:", and a path that already has a scheme keeps it.
    for (Case c : {Case{"C:\\game\\StreamingAssets\\ui", "file:///C:/game/StreamingAssets/ui"},
                   Case{"/opt/trayfall/ui", "file:///opt/trayfall/ui"},
                   Case{"jar:file:///app.apk!\\assets\\ui", "jar:file:///app.apk!/assets/ui"}}) {
        EXPECT_EQ(PathUtility::GetRemotePath(c.in), c.remote) << c.in;
    }
    EXPECT_EQ(PathUtility::GetRegularPath("a\\b\\c"), "a/b/c");
}

TEST_F(FoundationTest, LoadResourceCachesAndResolvesBackslashNames) {
    fs::path root = fs::temp_directory_path() / ("trayfall-res-" + std::to_string(::getpid()));
    fs::create_directories(root / "Jsons");
    std::ofstream(root / "Jsons" / "table.txt") << "hello";
    Resources::SetRoot(root);
    // With the cache emptied, the first request below must be a real load. The counter is compared
    // with its earlier value because it is not reset.
    ResourceManager::ht.clear();
    int before = ResourceManager::loadCount;
    // The backslash in the name stands for the folder separator, and the name leaves out the
    // extension .txt.
    auto a = ResourceManager::LoadResource<TextAsset>("Jsons\\table", true);
    auto b = ResourceManager::LoadResource<TextAsset>("Jsons\\table", true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Text(), "hello");
    EXPECT_EQ(a, b);
    EXPECT_EQ(ResourceManager::loadCount, before + 1);

    EXPECT_FALSE(ResourceManager::LoadResource<TextAsset>("Jsons\\absent", true));
    // The message repeats the name as it was passed in, backslash included.
    EXPECT_TRUE(capture.HasError("Resource not found Jsons\\absent"));
    // A name that climbs out of the root with ".." gives an empty result, just like a missing one.
    EXPECT_FALSE(ResourceManager::LoadResource<TextAsset>("..\\..\\etc\\passwd", false));
    EXPECT_EQ(ResourceManager::LoadAsset<Node>("NoSuchPrefab", false, nullptr), nullptr);
    EXPECT_TRUE(capture.HasError("clone Object failed NoSuchPrefab"));
    fs::remove_all(root);
    // Entries cached from the deleted folder must not answer requests made by later tests.
    ResourceManager::ht.clear();
}

TEST_F(FoundationTest, SceneHelpers) {
    Node* root = Node::Create("root");
    Node* a = Node::Create("a", root);
    // This target lies one level deeper than the one under "b". A search level by level would
    // return the other, so the result shows that a whole subtree is finished first.
    Node* deep = Node::Create("target", Node::Create("x", a));
    Node* shallow = Node::Create("target", Node::Create("b", root));
    (void)deep;
    // The search tries direct children, then each child in turn: a's subtree comes first.
    EXPECT_EQ(&Extensions::FindChildRecursive(root->GetTransform(), "target")->GetNode(), deep);
    EXPECT_EQ(Extensions::FindChildRecursive(root->GetTransform(), "none"), nullptr);
    (void)shallow;

    Node* n = Node::Create("n");
    n->GetTransform().SetLocalPosition({1, 2, 3});
    Extensions::SetLocalX(n->GetTransform(), 9);
    EXPECT_EQ(n->GetTransform().LocalPosition(), (Vector3{9, 2, 3}));
    // The node stands at (9, 2, 3) now, so both targets are one unit away. The 90 degrees are
    // taken off because it is the node's up axis that turns to the target.
    Extensions::LookAt2D(n->GetTransform(), {9, 3, 3}, 0); // straight up: 90 - 90 = 0
    EXPECT_NEAR(n->GetTransform().EulerAngles().z, 0, 1e-3);
    Extensions::LookAt2D(n->GetTransform(), {8, 2, 3}, 0); // left: 180 - 90 = 90
    EXPECT_NEAR(n->GetTransform().EulerAngles().z, 90, 1e-3);

    Node* holder = Node::Create("holder");
    holder->GetTransform().SetPosition({5, 5, 5});
    // Keeping its place in the world would give the node the local position (4, -3, -2); the reset
    // puts it on the holder instead.
    Extensions::ResetParent(n->GetTransform(), &holder->GetTransform(), true);
    EXPECT_EQ(n->GetTransform().LocalPosition(), Vector3::Zero());
    EXPECT_EQ(n->GetTransform().LocalScale(), Vector3::One());
}
