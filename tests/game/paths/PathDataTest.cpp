// Path data: sampling chains, joining groups, the registry, writing and reading path files.
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/io/Resources.h"
#include "game/foundation/Dbg.h"
#include "game/foundation/ResourceManager.h"
#include "game/paths/BezierWaypointMaker.h"
#include "game/paths/PathDebugDraw.h"
#include "game/paths/PathGroup.h"
#include "game/paths/PathLoader.h"
#include "game/paths/StraightWaypointMaker.h"
#include "game/paths/Utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace PathMaker;
using engine::Node;
using engine::Transform;
using engine::Vector3;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Compares by distance, so rounding in sampled points does not fail a test: two points match when
// they lie less than 1e-4 apart. The empty description lets gmock build the failure text from the
// matcher's name.
MATCHER_P(Near, expected, "") {
    return Vector3::Distance(arg, expected) < 1e-4f;
}

// Runs each test against a fresh Runtime and a private temporary resource tree. The registries in
// Utils and the path cache in PathLoader are static and outlive a test, so SetUp empties them;
// without that, results would depend on which tests ran before. Log lines are collected in errors
// and infos, because several tests can tell what happened only from the message.
class PathDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        engine::Log::SetConsoleEnabled(false);
        // The lambda holds this fixture's address, so TearDown has to remove the listener before
        // the fixture goes away. Lines from channels other than Error land in infos.
        listener = engine::Log::AddListener([this](engine::LogChannel channel, const std::string& line) {
            (channel == engine::LogChannel::Error ? errors : infos).push_back(line);
        });
        // A "Path01" left over from another test would shift the #1 and #2 endings that the naming
        // test expects.
        Utils::Paths.clear();
        Utils::PathGroups.clear();
        PathLoader::PathInfoDic.clear();
        // The process id keeps test processes that run side by side out of each other's files.
        // Tests within one process share the name, so the folder is wiped here before use as well
        // as in TearDown.
        root = fs::temp_directory_path() / ("trayfall-pathdata-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Resources" / "Jsons");
        engine::Resources::SetRoot(root / "Resources");
        // Read before the next line replaces it, since TearDown has to put the old folder back.
        // Output and resources then share the same Jsons folder, which lets a test load what Utils
        // has just written.
        savedOutput = Utils::OutputFolder();
        Utils::SetOutputFolder(root / "Resources" / "Jsons");
    }
    void TearDown() override {
        Utils::SetOutputFolder(savedOutput);
        // Done before the members are destroyed: rt is declared first and therefore destroyed
        // last, so a line logged while it shuts down would otherwise be pushed into vectors that
        // no longer exist.
        engine::Log::RemoveListener(listener);
        engine::Log::SetConsoleEnabled(true);
        fs::remove_all(root);
    }
    // Finds the text anywhere in a line. The lists grow through the whole test, so a test that
    // repeats a call with varying input clears errors first to keep an older line from matching.
    bool Logged(const std::vector<std::string>& lines, const std::string& text) const {
        for (auto& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // A chain under `parent` whose waypoints stand at `points`.
    template <class Maker> Maker* Chain(const std::string& name, std::vector<Vector3> points, Node* parent = nullptr) {
        // The waypoints are created as children of the chain's node, so Create is told with false
        // to leave their parents alone. Pass at least two points: Create refuses a shorter list,
        // logs that and leaves the maker as it was.
        Node* node = Node::Create(name, parent);
        auto* maker = node->AddComponent<Maker>();
        std::vector<Transform*> waypoints;
        for (size_t i = 0; i < points.size(); ++i) {
            Node* w = Node::Create("Waypoint " + std::to_string(i), node);
            w->GetTransform().SetPosition(points[i]);
            waypoints.push_back(&w->GetTransform());
        }
        maker->Create(waypoints, false);
        return maker;
    }
    void WriteResource(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Refresh runs. Binary mode writes the bytes unchanged.
        std::ofstream(root / "Resources" / "Jsons" / (name + ".txt"), std::ios::binary) << text;
        engine::Resources::Refresh();
    }

    engine::Runtime rt;
    fs::path root, savedOutput;
    int listener = 0;
    std::vector<std::string> errors, infos;
};

// ---- sampling --------------------------------------------------------------------------------

TEST_F(PathDataTest, TwoStraightSegmentsGiveTheirEndsProgressAndLength) {
    // P -> Q is 3 long, Q -> R is 1 long; detail 1 samples each segment's two ends.
    Vector3 p{1, 0, 2}, q{4, 0, 2}, r{4, 0, 3};
    auto* chain = Chain<StraightWaypointMaker>("Line", {p, q, r});
    std::vector<Vector3> points = chain->GetWaypointPositions();
    // Each segment gives detail + 1 = 2 points and the last waypoint is added once more at the
    // end: 2 + 2 + 1 = 5. That is why Q and R both appear twice.
    EXPECT_THAT(points, ElementsAre(Near(p), Near(q), Near(q), Near(r), Near(r)));

    std::optional<PathInfo> info = Utils::CreatePathInfo("Line", points, nullptr);
    ASSERT_TRUE(info);
    EXPECT_FLOAT_EQ(info->totalDist, 4);
    std::vector<float> progress;
    for (auto& w : info->waypoints)
        progress.push_back(w.progress);
    // Progress is the distance covered so far divided by the total: 0/4, 3/4, 3/4, 4/4, 4/4. A
    // repeated point adds no length, so it repeats the progress of the one before it.
    EXPECT_THAT(progress, ElementsAre(0, 0.75f, 0.75f, 1, 1));
    // Positions are stored relative to the first point: Q - P = (4, 0, 2) - (1, 0, 2) = (3, 0, 0).
    // The endpoint is R - P = (3, 0, 1) in the same way.
    EXPECT_THAT(info->waypoints[1].pos, Near(Vector3{3, 0, 0}));
    EXPECT_THAT(info->endpoint, Near(Vector3{3, 0, 1}));
    EXPECT_THAT(info->targetPoint, Near(info->endpoint)); // no target object

    Node* target = Node::Create("target");
    target->GetTransform().SetPosition({7, 0, 7});
    // The target's position goes in as it stands, unlike the waypoints: relative to P it would be
    // (6, 0, 5).
    EXPECT_THAT(Utils::CreatePathInfo("Line", points, &target->GetTransform())->targetPoint, Near(Vector3{7, 0, 7}));
}

// The number of points is the sum over the segments of detail * multiplier + 1, plus one for the
// last waypoint. With customDetail set, segmentDetail[i] replaces pathDetail for segment i where
// such an entry exists. A detail of 0.5 still leaves one point per segment, hence 1 + 1 + 1 = 3.
TEST_F(PathDataTest, SegmentDetailDecidesTheSamplesPerSegment) {
    struct Case {
        float pathDetail;
        int multiplier;
        bool customDetail;
        std::vector<float> segmentDetail;
        size_t expected; // points of a two-segment chain
    } cases[] = {
        {1, 1, false, {}, 5},    {2, 1, false, {}, 7}, // 3 + 3 + the last waypoint
        {2, 2, false, {}, 11},                         // 5 + 5 + 1
        {1, 1, true, {3, 1}, 7},                       // 4 + 2 + 1
        {2, 1, true, {1}, 6},                          // the second segment falls back to pathDetail: 2 + 3 + 1
        {0.5f, 1, false, {}, 3},                       // fewer than one step: the begin point alone
    };
    for (const Case& c : cases) {
        auto* chain = Chain<StraightWaypointMaker>("Detail", {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}});
        chain->pathDetail = c.pathDetail;
        chain->pathDetailMultiplier = c.multiplier;
        chain->customDetail = c.customDetail;
        chain->segmentDetail = c.segmentDetail;
        std::vector<Vector3> points = chain->GetWaypointPositions();
        EXPECT_EQ(points.size(), c.expected) << "pathDetail " << c.pathDetail << " multiplier " << c.multiplier;
        EXPECT_THAT(points.front(), Near(Vector3{0, 0, 0}));
        EXPECT_THAT(points.back(), Near(Vector3{4, 0, 4}));
        // Destroying the chain also frees its registered name, so the next case can be called
        // "Detail" again instead of "Detail#1".
        rt.DestroyImmediate(&chain->GetNode());
    }
}

// The children of a segment's begin waypoint act as its control points, and their number picks the
// curve: one child gives a quadratic segment, two give a cubic one. Points are worked out anew on
// each call, so moving or adding a control takes effect at once.
TEST_F(PathDataTest, BezierSegmentsCurveThroughTheBeginWaypointsChildren) {
    auto* chain = Chain<BezierWaypointMaker>("Curve", {{0, 0, 0}, {4, 0, 0}});
    chain->pathDetail = 4;
    Node* control = Node::Create("control 01", &chain->GetWaypoint(0)->GetNode());
    control->GetTransform().SetPosition({2, 0, 4});
    std::vector<Vector3> points = chain->GetWaypointPositions();
    // Detail 4 samples t = 0, 0.25, 0.5, 0.75 and 1, so points[i] stands at t = i / 4. The sixth
    // point repeats the end waypoint.
    ASSERT_EQ(points.size(), 6u); // 5 samples + the last waypoint
    EXPECT_THAT(points[0], Near(Vector3{0, 0, 0}));
    EXPECT_THAT(points[2], Near(Vector3{2, 0, 2}));    // 0.25 b + 0.5 c + 0.25 e
    EXPECT_THAT(points[1], Near(Vector3{1, 0, 1.5f})); // t = 0.25: 2t(1-t) * 4 = 1.5
    EXPECT_THAT(points[4], Near(Vector3{4, 0, 0}));

    // Two control points make a cubic segment.
    Node* second = Node::Create("control 02", &chain->GetWaypoint(0)->GetNode());
    second->GetTransform().SetPosition({4, 0, 4});
    control->GetTransform().SetPosition({0, 0, 4});
    // At t = 0.5 the cubic weights are 1/8, 3/8, 3/8 and 1/8. For x that is 0.375 * 4 from the
    // second control plus 0.125 * 4 from the end, which makes 2; for z both controls count with 4.
    EXPECT_THAT(chain->GetWaypointPositions()[2], Near(Vector3{2, 0, 3})); // 0.375 * 4 * 2
}

TEST_F(PathDataTest, AMissingWaypointGivesNoPointsAndSaysWhich) {
    auto* chain = Chain<StraightWaypointMaker>("Broken", {{0, 0, 0}, {1, 0, 0}});
    // Destroying the node does not take the waypoint out of the chain's list. Sampling notices the
    // gap and returns nothing at all rather than a path that skips a point.
    rt.DestroyImmediate(&chain->GetWaypoint(1)->GetNode());
    EXPECT_TRUE(chain->GetWaypointPositions().empty());
    EXPECT_TRUE(Logged(errors, "WaypointMaker::GetWaypointPositions(): waypoint 1 of \"Broken\" no longer exists"));
}

// ---- editing a chain ---------------------------------------------------------------------------

TEST_F(PathDataTest, InitAddAndRemoveKeepTheChainNamedInOrder) {
    Node* node = Node::Create("Chain");
    auto* chain = node->AddComponent<StraightWaypointMaker>();
    // Init supplies the smallest chain that Create would accept, two waypoints.
    chain->Init();
    ASSERT_EQ(chain->GetWaypointCount(), 2);
    // The new waypoint goes in behind the given index: 0 puts it at position 1, and the former
    // second one moves to 2. List order, sibling order and the number in the name have to stay in
    // step, so those behind it are renamed.
    Node* middle = chain->AddWaypointAtIndex(0);
    ASSERT_TRUE(middle);
    EXPECT_EQ(chain->GetWaypoint(1), &middle->GetTransform());
    EXPECT_EQ(middle->SiblingIndex(), 1);
    std::vector<std::string> names;
    for (int i = 0; i < chain->GetWaypointCount(); ++i)
        names.push_back(chain->GetWaypoint(i)->GetNode().Name());
    EXPECT_THAT(names, ElementsAre("Waypoint 0", "Waypoint 1", "Waypoint 2"));

    // The waypoints that stay are renumbered from 0, so the middle one takes over the name
    // "Waypoint 0".
    Node* removed = chain->RemoveWaypoint(0);
    ASSERT_TRUE(removed);
    EXPECT_EQ(chain->GetWaypointCount(), 2);
    EXPECT_EQ(middle->Name(), "Waypoint 0");

    // The index is appended directly to the custom name, so the space has to be part of it.
    chain->customPointName = "Stop ";
    chain->RenameWaypoints(true);
    EXPECT_EQ(chain->GetWaypoint(1)->GetNode().Name(), "Stop 1");

    // Two waypoints are left, so valid indices are 0 and 1. An index outside that range returns
    // null and logs an error that names the index.
    EXPECT_EQ(chain->AddWaypointAtIndex(5), nullptr);
    EXPECT_TRUE(Logged(errors, "WaypointMaker::AddWaypointAtIndex(): index 5 lies outside the chain"));
    EXPECT_EQ(chain->RemoveWaypoint(-1), nullptr);
    EXPECT_TRUE(Logged(errors, "WaypointMaker::RemoveWaypoint(): index -1 lies outside the chain"));
}

TEST_F(PathDataTest, BezierWaypointsComeWithTwoControlPointsAndADetail) {
    Node* node = Node::Create("Curve");
    auto* chain = node->AddComponent<BezierWaypointMaker>();
    // Set before Init, because the detail is copied into segmentDetail as the waypoints are
    // created. The list gets one entry per waypoint, here two, although two waypoints form only
    // one segment.
    chain->pathDetail = 6;
    chain->Init();
    ASSERT_EQ(chain->GetWaypointCount(), 2);
    Transform* w = chain->GetWaypoint(0);
    ASSERT_EQ(w->ChildCount(), 2u);
    EXPECT_EQ(w->GetChild(0)->GetNode().Name(), "control 01");
    // The two controls stand 2 units to either side along x, so a new curve has handles that can
    // be told apart and dragged.
    EXPECT_THAT(w->GetChild(0)->Position(), Near(Vector3{-2, 0, 0}));
    EXPECT_EQ(w->GetChild(1)->GetNode().Name(), "control 02");
    EXPECT_THAT(w->GetChild(1)->Position(), Near(Vector3{2, 0, 0}));
    EXPECT_THAT(chain->segmentDetail, ElementsAre(6, 6));
}

TEST_F(PathDataTest, CreateNeedsTwoWaypointsAndCanTakeAParentsChildren) {
    auto* chain = Chain<StraightWaypointMaker>("Chain", {{0, 0, 0}, {1, 0, 0}});
    Node* lone = Node::Create("lone");
    // The count is checked before anything changes: the old two waypoints stay and "lone" keeps
    // having no parent, even though true asks for re-parenting. The refusal is logged as
    // information, not as an error.
    chain->Create(std::vector<Transform*>{&lone->GetTransform()}, true);
    EXPECT_TRUE(Logged(infos, "Not enough waypoints placed - minimum is 2. Cancelling."));
    EXPECT_EQ(chain->GetWaypointCount(), 2);
    EXPECT_EQ(lone->Parent(), nullptr);

    Node* holder = Node::Create("holder");
    for (int i = 0; i < 3; ++i)
        Node::Create("p" + std::to_string(i), holder)->GetTransform().SetPosition({0, 0, float(i)});
    // This overload takes the children of the given transform in sibling order and replaces the
    // former list. The children stay under their holder, so a chain may refer to waypoints that
    // live elsewhere in the tree.
    chain->Create(&holder->GetTransform());
    ASSERT_EQ(chain->GetWaypointCount(), 3);
    EXPECT_EQ(chain->GetWaypoint(2)->GetNode().Parent(), holder); // not re-parented

    Node* a = Node::Create("a");
    Node* b = Node::Create("b");
    // With true, the waypoints are moved under the chain's own node.
    chain->Create(std::vector<Transform*>{&a->GetTransform(), &b->GetTransform()}, true);
    EXPECT_EQ(a->Parent(), &chain->GetNode());
}

// ---- registry and groups -----------------------------------------------------------------------

TEST_F(PathDataTest, ChainsOutsideGroupsRegisterUnderFreeNames) {
    auto* first = Chain<StraightWaypointMaker>("Path01", {{0, 0, 0}, {1, 0, 0}});
    auto* second = Chain<StraightWaypointMaker>("Path01", {{0, 0, 0}, {1, 0, 0}});
    // The "(Clone)" ending is dropped before the name is looked up, so this counts as a third
    // "Path01". #1 is taken, so it becomes #2, and the log line gives the shortened name as the
    // old one.
    auto* third = Chain<StraightWaypointMaker>("Path01(Clone)", {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(first->GetNode().Name(), "Path01");
    EXPECT_EQ(second->GetNode().Name(), "Path01#1");
    EXPECT_EQ(third->GetNode().Name(), "Path01#2");
    EXPECT_TRUE(Logged(infos, "Renamed Path01 to Path01#1 because a path with the same name was found."));
    EXPECT_TRUE(Logged(infos, "Renamed Path01 to Path01#2 because a path with the same name was found."));
    EXPECT_EQ(Utils::Paths.at("Path01#2").Get(), third);

    // Destruction removes the registry entry immediately, without a frame having to run.
    rt.DestroyImmediate(&second->GetNode());
    EXPECT_EQ(Utils::Paths.count("Path01#1"), 0u);
    // The search for a free ending starts at 1 each time, so the gap is filled before #3 would be
    // used.
    auto* again = Chain<StraightWaypointMaker>("Path01", {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(again->GetNode().Name(), "Path01#1"); // the freed name is taken again

    Node* group = Node::Create("Group");
    // The group has to be in place before the chain is made below it. Chains register while they
    // are being created, and one that finds itself in a group stays out of Utils::Paths.
    group->AddComponent<PathGroup>();
    Chain<StraightWaypointMaker>("Inner", {{0, 0, 0}, {1, 0, 0}}, group);
    EXPECT_EQ(Utils::Paths.count("Inner"), 0u);
}

TEST_F(PathDataTest, AGroupJoinsItsUnitsAndReversesInvertedOnes) {
    Node* groupNode = Node::Create("Path02");
    auto* group = groupNode->AddComponent<PathGroup>();
    Chain<StraightWaypointMaker>("Out", {{0, 0, 0}, {2, 0, 0}}, groupNode);
    // The "_invert" ending of the name marks a unit to be walked backwards. Authored from (2, 0,
    // 3) to (2, 0, 0), it then begins where "Out" ends.
    Chain<StraightWaypointMaker>("Up_invert", {{2, 0, 3}, {2, 0, 0}}, groupNode);
    Node::Create("targetPoint", groupNode)->GetTransform().SetPosition({1, 0, 1});
    // The units and the targetPoint child were added after the group component, and this frame
    // gives the group the chance to collect them.
    rt.RunFrames(1);

    ASSERT_EQ(group->waypointUnits.size(), 2u);
    EXPECT_FALSE(group->waypointUnits[0].invert);
    EXPECT_TRUE(group->waypointUnits[1].invert);
    ASSERT_TRUE(group->targetPoint);
    EXPECT_EQ(Utils::PathGroups.at("Path02").Get(), group);

    // Each unit yields three points, its last one doubled. "Out" gives 0, 2, 2 along x;
    // "Up_invert" gives z = 3, 0, 0, which reversed reads 0, 0, 3. The join therefore holds the
    // corner four times.
    EXPECT_THAT(Utils::CombinePathUnitPoints("Path02"),
                ElementsAre(Near(Vector3{0, 0, 0}), Near(Vector3{2, 0, 0}), Near(Vector3{2, 0, 0}),
                            Near(Vector3{2, 0, 0}), Near(Vector3{2, 0, 0}), Near(Vector3{2, 0, 3})));
    // 2 for the first unit plus 3 for the second; the repeated corner points add nothing.
    EXPECT_FLOAT_EQ(Utils::GetPathUnitLength("Path02"), 5);
    // Two points per unit, begin and end in the direction of travel, so the inverted unit is
    // swapped here too.
    EXPECT_THAT(Utils::GetCombineEndPoints("Path02"), ElementsAre(Near(Vector3{0, 0, 0}), Near(Vector3{2, 0, 0}),
                                                                  Near(Vector3{2, 0, 0}), Near(Vector3{2, 0, 3})));

    // An unknown name gives an empty list and an error line, so callers have to expect an empty
    // result.
    EXPECT_TRUE(Utils::CombinePathUnitPoints("Nothing").empty());
    EXPECT_TRUE(Logged(errors, "Utils::CombinePathUnitPoints(): no path group named \"Nothing\""));
    rt.DestroyImmediate(groupNode);
    EXPECT_EQ(Utils::PathGroups.count("Path02"), 0u);
}

TEST_F(PathDataTest, ChainsAndGroupsCanBeAuthoredAsPrefabs) {
    // Waypoints are referred to by node paths that start below the prefab's root: "Leg/A", without
    // "Path03" in front.
    engine::Json tree = engine::Json::parse(R"({
        "name": "Path03",
        "components": [{"type": "PathGroup", "fields": {}}],
        "children": [
            {"name": "Leg", "transform": {"type": "Transform", "position": [0, 0, 0]},
             "components": [{"type": "StraightWaypointMaker",
                             "fields": {"pathDetail": 2, "m_waypoints": ["Leg/A", "Leg/B"]}}],
             "children": [{"name": "A", "transform": {"type": "Transform", "position": [0, 0, 0]}},
                          {"name": "B", "transform": {"type": "Transform", "position": [0, 0, 4]}}]}
        ]})");
    Node* groupNode = engine::Prefab::Instantiate(tree);
    rt.RunFrames(1);
    // Detail 2 samples the 4 unit leg at z = 0, 2 and 4, and the last waypoint follows once more.
    EXPECT_THAT(Utils::CombinePathUnitPoints("Path03"), ElementsAre(Near(Vector3{0, 0, 0}), Near(Vector3{0, 0, 2}),
                                                                    Near(Vector3{0, 0, 4}), Near(Vector3{0, 0, 4})));
    engine::Json back = engine::Prefab::Serialize(*groupNode);
    EXPECT_EQ(back["children"][0]["components"][0]["fields"]["pathDetail"], 2);
}

// ---- path files ------------------------------------------------------------------------------

TEST_F(PathDataTest, SpawnedPathFilesCarryAByteOrderMarkAndLoadBack) {
    ASSERT_TRUE(Utils::SpawnWayPoints("Spawned", {{1, 0, 1}, {4, 0, 1}, {4, 0, 2}}, nullptr));
    std::ifstream in(root / "Resources" / "Jsons" / "Spawned.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().substr(0, 3), "\xEF\xBB\xBF");
    // The mark takes three bytes, so the JSON starts at offset 3. The comparison fixes the order
    // of the keys and the writing of a whole float as 4.0.
    EXPECT_EQ(bytes.str().substr(3, 42), R"({"name":"Spawned","totalDist":4.0,"waypoin)");

    // The file was written after the resource root was set, so the resources are refreshed before
    // the load, as WriteResource does for its own files.
    engine::Resources::Refresh();
    auto info = PathLoader::Load("Spawned");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Spawned");
    EXPECT_FLOAT_EQ(info->totalDist, 4);
    // The points are stored as given, without sampling, so there are three and no repeated corner.
    // The middle one lies 3 of 4 units along, at 0.75.
    ASSERT_EQ(info->waypoints.size(), 3u);
    EXPECT_FLOAT_EQ(info->waypoints[1].progress, 0.75f);
    EXPECT_THAT(info->endpoint, Near(Vector3{3, 0, 1}));
}

TEST_F(PathDataTest, PathFilesAreWrittenOnlyUnderPlainNames) {
    // Both kinds of slash are refused whatever the platform, as are the parent folder and the
    // empty name. The check happens before anything is written.
    for (std::string bad : {"../escape", "a/b", "a\\b", "..", ""}) {
        errors.clear();
        EXPECT_FALSE(Utils::ConvertDataSetToJson(bad, "{}")) << bad;
        EXPECT_TRUE(Logged(errors, "Utils::ConvertDataSetToJson(): \"" + bad + "\" is not a plain file name")) << bad;
    }
    // "../escape" taken from the Jsons folder would have ended up here.
    EXPECT_FALSE(fs::exists(root / "Resources" / "escape.txt"));
    // Two equal points have a length of 0, and progress is a share of the length, so there is
    // nothing sensible to store.
    EXPECT_FALSE(Utils::SpawnWayPoints("Dot", {{1, 0, 1}, {1, 0, 1}}, nullptr));
    EXPECT_TRUE(Logged(errors, "Utils::SpawnWayPoints(): path \"Dot\" has 2 points and no length; nothing written"));
}

TEST_F(PathDataTest, APathIsReadOnceAndKept) {
    // The fields in order are name, total length, waypoints as progress and position, endpoint and
    // target point.
    WriteResource("Twice", PathInfo{"Twice", 1, {{0, {}}, {1, {1, 0, 0}}}, {1, 0, 0}, {1, 0, 0}}.ToJson());
    // The counter is static and keeps counting across tests, so only the difference means
    // anything.
    int before = ResourceManager::loadCount;
    auto a = PathLoader::Load("Twice");
    auto b = PathLoader::Load("Twice");
    ASSERT_TRUE(a);
    // Compares pointers: the second call hands out the very object the first one stored in
    // PathInfoDic.
    EXPECT_EQ(a, b);
    EXPECT_EQ(ResourceManager::loadCount - before, 1);
}

TEST_F(PathDataTest, AMissingPathLogsItsName) {
    EXPECT_EQ(PathLoader::Load("NoSuchPath"), nullptr);
    EXPECT_TRUE(Logged(errors, "Resource not found Jsons\\NoSuchPath"));
    // Looks for a second message that ends in the path's name. The resource line is ruled out by
    // its word "Resource", so it cannot satisfy both checks.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& l) {
        // The size test has to come first: for a shorter line size() - 10 would wrap around and
        // compare would throw.
        return l.size() >= 10 && l.compare(l.size() - 10, 10, "NoSuchPath") == 0 &&
               l.find("Resource") == std::string::npos;
    }));
    // A failed load leaves no entry, so a later attempt looks for the file again.
    EXPECT_EQ(PathLoader::PathInfoDic.count("NoSuchPath"), 0u);
}

TEST_F(PathDataTest, AMalformedPathIsRejectedNamingThePath) {
    const std::string good = PathInfo{"P", 2, {{0, {}}, {1, {2, 0, 0}}}, {2, 0, 0}, {2, 0, 0}}.ToJson();
    // Some texts have more than one defect, and the expected reason shows which check comes first.
    // With totalDist 0 and no waypoints the length is reported; with a bad waypoint and an empty
    // endpoint the waypoint is. Reordering the checks in the parser changes these messages.
    struct Case {
        std::string text, why;
    } cases[] = {
        {"not json", "the text is not JSON"},
        {"[1, 2]", "the text is not a JSON object"},
        {R"({"totalDist":1,"waypoints":[{"progress":0,"pos":{"x":0,"y":0,"z":0}}],"endpoint":{"x":0,"y":0,"z":0},"targetPoint":{"x":0,"y":0,"z":0}})",
         "\"name\" is missing"},
        {R"({"name":"P","totalDist":"far","waypoints":[],"endpoint":{},"targetPoint":{}})",
         "\"totalDist\" is not a number"},
        {R"({"name":"P","totalDist":0,"waypoints":[],"endpoint":{},"targetPoint":{}})", "\"totalDist\" is not above 0"},
        {R"({"name":"P","totalDist":1,"waypoints":[],"endpoint":{},"targetPoint":{}})", "\"waypoints\" is empty"},
        {R"({"name":"P","totalDist":1,"waypoints":[{"progress":0,"pos":{"x":0,"y":0}}],"endpoint":{},"targetPoint":{}})",
         "\"waypoints[0].pos.z\" is missing"},
        {R"({"name":"P","totalDist":1,"waypoints":[{"progress":0,"pos":{"x":0,"y":0,"z":0}}],"endpoint":{"x":0,"y":0,"z":0},"targetPoint":[1,2,3]})",
         "\"targetPoint\" is not an object with x, y and z"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case gives each text its own file and its own place in the cache.
        std::string name = "Bad" + std::to_string(n++);
        WriteResource(name, c.text);
        errors.clear();
        EXPECT_EQ(PathLoader::Load(name), nullptr) << c.text;
        EXPECT_TRUE(Logged(errors, "PathLoader::Load(): path \"" + name + "\" is malformed: " + c.why)) << c.text;
    }
    // Fixed on disk, the same name loads: a rejected file is not kept.
    WriteResource("Bad0", good);
    // The first case left "Bad0" rejected. The text now in the file is named "P", so the name
    // inside does not have to equal the file's.
    EXPECT_TRUE(PathLoader::Load("Bad0"));
}

TEST_F(PathDataTest, PathTextsReadWithOrWithoutAByteOrderMark) {
    PathInfo info{"Round", 2.5f, {{0, {}}, {0.4f, {1, 0, 0}}, {1, {1, 0, 1.5f}}}, {1, 0, 1.5f}, {0, 0, -1}};
    for (std::string prefix : {"", "\xEF\xBB\xBF"}) {
        PathInfo back;
        std::string error;
        ASSERT_TRUE(PathInfo::FromJson(prefix + info.ToJson(), back, error)) << error;
        EXPECT_EQ(back.name, "Round");
        EXPECT_FLOAT_EQ(back.totalDist, 2.5f);
        ASSERT_EQ(back.waypoints.size(), 3u);
        EXPECT_FLOAT_EQ(back.waypoints[1].progress, 0.4f);
        EXPECT_THAT(back.waypoints[2].pos, Near(Vector3{1, 0, 1.5f}));
        EXPECT_THAT(back.targetPoint, Near(Vector3{0, 0, -1}));
    }
    // Floats are written in their short form: 0.4 and not the longer digits of its value as a
    // double, while whole numbers keep one decimal.
    EXPECT_THAT(info.ToJson(), HasSubstr(R"("progress":0.4,"pos":{"x":1.0,"y":0.0,"z":0.0})"));
}

// ---- drawing aids ------------------------------------------------------------------------------

struct RecordingDraw : PathDebugDraw {
    // Keeps what was drawn so that a test can count and compare it; colours are ignored.
    std::vector<std::pair<Vector3, Vector3>> lines;
    std::vector<float> spheres;
    int cubes = 0;
    void DrawLine(Vector3 a, Vector3 b, engine::Color) override { lines.emplace_back(a, b); }
    void DrawWireSphere(Vector3, float radius, engine::Color) override { spheres.push_back(radius); }
    void DrawWireCube(Vector3, Vector3, engine::Color) override { ++cubes; }
};

TEST_F(PathDataTest, DrawingAidsDrawThroughTheAttachedSinkOnly) {
    auto* chain = Chain<StraightWaypointMaker>("Drawn", {{0, 0, 0}, {2, 0, 0}});
    Utils::DrawGizmos(); // nothing attached: nothing happens

    RecordingDraw sink;
    // The attached sink is a local object, so it is detached right after the one draw call and
    // cannot be used once the test has returned.
    PathDebugDraw::Attach(&sink);
    Utils::DrawGizmos();
    PathDebugDraw::Attach(nullptr);
    // Points (0), (2), (2): the ends are drawn three times larger.
    EXPECT_THAT(sink.spheres, ElementsAre(chain->gizmoRadius * 3, chain->gizmoRadius, chain->gizmoRadius * 3));
    // Three points make two lines, the second of them without length because the last point is
    // repeated.
    EXPECT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.cubes, 0);

    std::vector<Vector3> curved = Utils::GetCurved({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}}, 4);
    // Two spans of 4 steps plus the final point make 9, so the middle input point sits at index 4.
    ASSERT_EQ(curved.size(), 9u);
    EXPECT_THAT(curved[4], Near(Vector3{1, 0, 1})); // a Catmull-Rom curve passes through its points
    EXPECT_EQ(Utils::SmoothCurve({{0, 0, 0}, {1, 0, 1}, {2, 0, 0}}, 1).size(), 6u);
    EXPECT_FALSE(Utils::HasTag("anything"));
}

} // namespace
