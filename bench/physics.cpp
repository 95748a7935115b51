// 90 items fall into a walled play area and come to rest: the engine's whole frame (physics step,
// node/body sync, item updates) against Bullet stepping the same bodies directly. Both run the same
// episode of 300 steps of 0.02 s; the figures are per episode, and the ratio is printed at the end.
// With the build's assets beside the program (bin/../share/trayfall), the items are the shipped item
// resources (their hulls, models and Item components); without, stand-ins of similar shapes.
#include "engine/physics/Physics.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/Prefs.h"
#include "engine/io/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/board/Item.h"
#include "game/foundation/ResourceManager.h"
#include "game/tables/GameData.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Ninety fills three layers of the grid in DropPoint, and 300 steps of 0.02 s make 6 simulated
// seconds. Both benchmarks read these constants, so a change here keeps their workloads equal.
constexpr int Items = 90;
constexpr int Steps = 300;
constexpr float Dt = 0.02f;
constexpr float W = 10.8f, H = 11.2f, Wall = 1.0f, Height = 6.0f;

// The size is the full extent along each axis. BoxCollider takes it as it is, while RawWorld
// halves it for btBoxShape.
struct BoxSpec {
    Vector3 center, size;
};
// A floor and four walls, open at the top. The floor's upper face lies at y = 0, and the inner
// wall faces at x = ±5.4 and z = ±5.6. Both worlds build from this one list, so their geometry
// cannot drift apart.
const std::vector<BoxSpec>& Walls() {
    static const std::vector<BoxSpec> walls = {
        {{0, -Wall / 2, 0}, {W + 2 * Wall, Wall, H + 2 * Wall}},
        {{-W / 2 - Wall / 2, Height / 2, 0}, {Wall, Height, H}},
        {{W / 2 + Wall / 2, Height / 2, 0}, {Wall, Height, H}},
        {{0, Height / 2, -H / 2 - Wall / 2}, {W, Height, Wall}},
        {{0, Height / 2, H / 2 + Wall / 2}, {W, Height, Wall}},
    };
    return walls;
}

// The three low bits of i choose the sign on x, y and z: i = 5 (binary 101) gives the corner at
// +x, -y, +z.
std::vector<Vector3> BoxPoints(Vector3 s) {
    std::vector<Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({(i & 1 ? 0.5f : -0.5f) * s.x, (i & 2 ? 0.5f : -0.5f) * s.y, (i & 4 ? 0.5f : -0.5f) * s.z});
    return p;
}
// 13 rings of 16 points, 208 in all. The first and last ring shrink to the poles, so the hull is
// given 16 nearly coincident points at each end.
std::vector<Vector3> BallPoints(float r) {
    std::vector<Vector3> p;
    for (int a = 0; a <= 12; ++a)
        for (int b = 0; b < 16; ++b) {
            float phi = Mathf::PI * static_cast<float>(a) / 12, theta = 2 * Mathf::PI * static_cast<float>(b) / 16;
            p.push_back({r * std::sin(phi) * std::cos(theta), r * std::cos(phi), r * std::sin(phi) * std::sin(theta)});
        }
    return p;
}
// 24 points: 12 directions around the y axis, each at the bottom and the top rim.
std::vector<Vector3> CanPoints(float r, float h) {
    std::vector<Vector3> p;
    for (int s = 0; s < 12; ++s) {
        float theta = 2 * Mathf::PI * static_cast<float>(s) / 12;
        for (float y : {-h / 2, h / 2})
            p.push_back({r * std::cos(theta), y, r * std::sin(theta)});
    }
    return p;
}
// Goes from the running program's path up past its folder. An empty path means there are no
// assets; when the link cannot be read, the test of ec stops before the folder is looked up.
std::filesystem::path ShippedResources() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto dir = exe.parent_path().parent_path() / "share" / "trayfall" / "Resources";
    return !ec && std::filesystem::exists(dir / "Items") ? dir : std::filesystem::path();
}

// The item kinds dropped in turn: the shipped records and the hulls their resources carry, or
// stand-ins.
struct KindSet {
    std::vector<XlsxInfo::ItemInfo> records; // empty with stand-ins
    std::vector<std::vector<Vector3>> hulls;
};
// Built once, on the first call, and then shared by both benchmarks and the closing report, so
// each world drops the same shapes in the same order.
const KindSet& Kinds() {
    static const KindSet kinds = [] {
        KindSet k;
        auto shipped = ShippedResources();
        if (!shipped.empty()) {
            engine::Resources::SetRoot(shipped);
            engine::PlayerPrefs::UseInMemory();
            // This Runtime lives only while the hulls are gathered. Records and vertices are
            // stored by value in k, which therefore keeps no pointer to the items loaded here.
            Runtime rt;
            for (auto& [id, record] : GameData::ItemInfoDic()) {
                Item* item = ResourceManager::LoadAsset<Item>(record.pathName + record.prefabName, true, nullptr);
                auto* hull = item ? item->GetNode().GetComponent<ConvexHullCollider>() : nullptr;
                // Skipped before either list grows, so an item that fails to load or has no hull
                // cannot shift records against hulls.
                if (!hull)
                    continue;
                k.records.push_back(record);
                k.hulls.push_back(hull->HullVertices());
            }
        }
        // Also reached when the asset folder exists but no item in it yields a hull. The records
        // are then empty too, so the two lists still agree.
        if (k.hulls.empty())
            k.hulls = {BoxPoints({0.8f, 0.8f, 0.8f}), BallPoints(0.45f), CanPoints(0.35f, 0.9f),
                       BoxPoints({1.0f, 0.4f, 0.6f})};
        return k;
    }();
    return kinds;
}

// Drop places: a 6 x 5 grid, three layers high, turned a little each.
Vector3 DropPoint(int i) {
    // Item 44 is in layer 1 with k = 14, so column 2 and row 2: x = -0.7, y = 3.2, z = 0.
    int layer = i / 30, k = i % 30;
    return {-3.5f + 1.4f * static_cast<float>(k % 6), 2.0f + 1.2f * static_cast<float>(layer),
            -2.4f + 1.2f * static_cast<float>(k / 6)};
}
// Computed from the index and not drawn at random, so both worlds and each episode start from the
// same poses. Item 10 gets 370 % 360 = 10 and 530 % 360 = 170.
Vector3 DropAngles(int i) {
    return {static_cast<float>(i * 37 % 360), static_cast<float>(i * 53 % 360), 0};
}

// What a board item does each frame when it is not spinning: a few reads.
class ItemStandIn : public Component {
public:
    bool rotating = false;
    float speed = 100;
    Vector3 rotated{};
    void Update() override {
        if (rotating && Time::TimeScale() > 0) {
            Vector3 step{0, Time::DeltaTime() * speed, 0};
            GetTransform().Rotate(step);
            rotated += step;
        }
    }
};

// Seconds per episode, keyed by benchmark function name. RatioReporter keeps the lowest value seen
// and main reads it after the runs.
std::map<std::string, double> episodeSeconds;

// One iteration is one whole episode. The items end it in a different state than they began, so
// each iteration builds a new Runtime with the clock paused.
void BM_EngineFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<Runtime>();
        // The doubling starts from the current value, so it equals RawWorld's -9.81 * 2 only if
        // gravity is at 9.81 when the episode begins.
        Physics::SetGravity(Physics::Gravity() * 2);
        // The walls get a collider and no Rigidbody, the counterpart of the plain
        // btCollisionObject in RawWorld.
        for (auto& w : Walls()) {
            Node* n = Node::Create("Wall");
            n->GetTransform().SetPosition(w.center);
            n->AddComponent<BoxCollider>()->SetSize(w.size);
        }
        Node* content = Node::Create("ItemContent");
        const KindSet& kinds = Kinds();
        for (int i = 0; i < Items; ++i) {
            size_t kind = static_cast<size_t>(i) % kinds.hulls.size();
            Node* n = nullptr;
            if (!kinds.records.empty()) {
                const XlsxInfo::ItemInfo& record = kinds.records[kind];
                Item* item = ResourceManager::LoadAsset<Item>(record.pathName + record.prefabName, true, content);
                item->Init(record.Clone()); // the drop speed, as the board gives it
                n = &item->GetNode();
            } else {
                n = Node::Create("Item", content);
                // The same downward speed RawWorld gives its bodies; change both together.
                n->AddComponent<Rigidbody>()->SetVelocity({0, -20, 0});
                n->AddComponent<ConvexHullCollider>()->SetPoints(kinds.hulls[kind]);
                n->AddComponent<ItemStandIn>();
            }
            n->GetTransform().SetPosition(DropPoint(i));
            n->GetTransform().SetEulerAngles(DropAngles(i));
        }
        // Run with the clock still paused, so this set-up frame is not charged to the 300 timed
        // ones.
        rt->Frame(0); // Start of the stand-ins, colliders join their bodies
        state.ResumeTiming();
        for (int s = 0; s < Steps; ++s)
            rt->Frame(Dt);
        state.PauseTiming();
        benchmark::DoNotOptimize(content->Child(0)->GetTransform().Position());
        // Destroyed before the clock resumes, so teardown is not measured and the old Runtime is
        // gone before the next iteration makes its own.
        rt.reset();
        state.ResumeTiming();
    }
}

// The same world set-up the engine uses, built by hand.
struct RawWorld {
    // The declaration order matters: world keeps pointers to the four members above it, so they
    // must be built before it and destroyed after it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    // Owns the wall boxes first and the hulls after them. Bodies of one kind share a single hull
    // through a raw pointer.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    RawWorld() {
        // Bullet then refreshes bounding boxes only for active objects, which spares the walls and
        // the items that have gone to sleep.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.81f * 2, 0));
        for (auto& w : Walls()) {
            // btBoxShape takes half extents, hence the division by 2.
            auto box = std::make_unique<btBoxShape>(btVector3(w.size.x / 2, w.size.y / 2, w.size.z / 2));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(box.get());
            o->setFriction(0.6f);
            // Placed before it is added, because Bullet computes the bounding box on insertion and
            // a sleeping object is not refreshed by the step.
            o->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(w.center.x, w.center.y, w.center.z)));
            world.addCollisionObject(o.get());
            o->setActivationState(ISLAND_SLEEPING); // as Bullet does for static bodies
            shapes.push_back(std::move(box));
            objects.push_back(std::move(o));
        }
        // The very hulls the engine collides with.
        std::vector<btConvexHullShape*> hulls;
        for (auto& points : Kinds().hulls) {
            std::vector<btScalar> flat;
            for (Vector3 v : points)
                flat.insert(flat.end(), {v.x, v.y, v.z});
            // The points are packed as x, y, z triples, so the count is a third of the scalars and
            // the stride is three of them. Bullet copies them, so flat may go out of scope.
            auto hull = std::make_unique<btConvexHullShape>(flat.data(), static_cast<int>(flat.size() / 3),
                                                            static_cast<int>(3 * sizeof(btScalar)));
            hull->setMargin(0.02f);
            // The raw pointer stays valid after the move below: only the unique_ptr moves, not the
            // hull. This list leaves out the wall boxes, so its index is the kind.
            hulls.push_back(hull.get());
            shapes.push_back(std::move(hull));
        }
        for (int i = 0; i < Items; ++i) {
            btCollisionShape* shape = hulls[static_cast<size_t>(i) % hulls.size()];
            btVector3 inertia;
            shape->calculateLocalInertia(1, inertia);
            // Mass 1 and no motion state, so the pose is set straight on the body below.
            btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape, inertia);
            ci.m_friction = 0.6f;
            ci.m_angularDamping = 0.05f;
            auto body = std::make_unique<btRigidBody>(ci);
            Vector3 p = DropPoint(i);
            Quaternion q = Quaternion::Euler(DropAngles(i));
            body->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
            body->setLinearVelocity(btVector3(0, -20, 0));
            btVector3 lo, hi;
            shape->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 half = (hi - lo) * 0.5f;
            // Fast bodies are swept so they do not pass through a wall between steps. For the 1.0
            // x 0.4 x 0.6 box, margin aside, r = 0.2: the threshold is 0.04 and the sphere radius
            // 0.16. At 20 units/s a step covers 0.4, well over the threshold.
            float r = std::min({half.x(), half.y(), half.z()});
            body->setCcdMotionThreshold(r * 0.2f);
            body->setCcdSweptSphereRadius(r * 0.8f);
            world.addRigidBody(body.get());
            objects.push_back(std::move(body));
        }
    }
    // Objects are declared after world and so are freed before it. Removing them here keeps the
    // world from holding dangling pointers while it is destroyed. The call serves rigid bodies as
    // well as walls.
    ~RawWorld() {
        for (auto& o : objects)
            world.removeCollisionObject(o.get());
    }
};

void BM_BulletDirect(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto raw = std::make_unique<RawWorld>();
        state.ResumeTiming();
        // With zero substeps allowed, Bullet advances by the whole Dt in a single step and keeps
        // no time remainder, so 300 calls are exactly 300 steps.
        for (int s = 0; s < Steps; ++s)
            raw->world.stepSimulation(Dt, 0, Dt);
        state.PauseTiming();
        benchmark::DoNotOptimize(raw->objects.back()->getWorldTransform());
        raw.reset();
        state.ResumeTiming();
    }
}

// Other work on the machine slows single runs at random; the best of several repetitions is the
// figure compared.
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(7);
// Same settings as the engine's benchmark, so both minima come from seven repetitions.
BENCHMARK(BM_BulletDirect)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(7);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Collects the best time per benchmark before passing the runs on to the usual console output.
    // Only iteration runs count; the mean, median and deviation rows would distort the minimum.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                // The accumulated time is in seconds over all iterations, whatever display unit
                // was chosen, so the quotient is seconds per episode.
                double t = r.real_accumulated_time / static_cast<double>(r.iterations);
                // emplace leaves an existing entry alone and reports fresh as false; the smaller
                // time then wins. Runs of 7.1, 6.8 and 7.0 ms leave 6.8.
                auto [it, fresh] = episodeSeconds.emplace(r.run_name.function_name, t);
                if (!fresh)
                    it->second = std::min(it->second, t);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter has no entry, and the lookup then yields 0.
    // The test below skips the comparison in that case, which also avoids dividing by zero.
    double engine = episodeSeconds["BM_EngineFrame"], bullet = episodeSeconds["BM_BulletDirect"];
    std::printf("\nitems: %s (%zu kinds)\n", Kinds().records.empty() ? "stand-ins" : "shipped item resources",
                Kinds().hulls.size());
    if (engine > 0 && bullet > 0) {
        // Seconds per episode over 300 steps, in microseconds: an episode of 0.03 s prints as
        // 100.0 us.
        std::printf("\nper step (best of the repetitions): engine frame %.1f us, Bullet alone %.1f us (%d items, %d "
                    "steps of %.2f s)\n",
                    engine / Steps * 1e6, bullet / Steps * 1e6, Items, Steps, Dt);
        std::printf("ratio engine / Bullet: %.3f (goal <= 1.3)\n", engine / bullet);
    }
    benchmark::Shutdown();
    return 0;
}
