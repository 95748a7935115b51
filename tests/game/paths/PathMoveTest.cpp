// The movers: following stored paths, straight lines and Bezier flights, and the curve sampling.
#include "game/paths/PathMove.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/io/Resources.h"
#include "game/foundation/Dbg.h"
#include "game/paths/BezierMove.h"
#include "game/paths/CurveUtils.h"
#include "game/paths/PathLoader.h"
#include "game/paths/StraightMove.h"
#include "game/paths/Test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace PathMaker;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// Used for positions read in mid-flight, where a frame more or less shifts the object. The
// tolerance is chosen per check from the speed.
MATCHER_P2(NearWithin, expected, tolerance, "") {
    return Vector3::Distance(arg, expected) < tolerance;
}
// Used where the result does not depend on frame timing, such as a landing point or a position set
// directly through UpdatePathPos.
MATCHER_P(Close, expected, "") {
    return Vector3::Distance(arg, expected) < 1e-3f;
}

// Writes three small path files into a private resource folder and moves one node along them. Time
// is that of the Runtime and advances only when a test runs frames, so durations can be compared
// closely without real waiting. Only error lines are kept.
class PathMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::DEBUG);
        engine::Log::SetConsoleEnabled(false);
        listener = engine::Log::AddListener([this](engine::LogChannel channel, const std::string& line) {
            if (channel == engine::LogChannel::Error)
                errors.push_back(line);
        });
        // The cache is static; a path kept from another test would be used in place of the file
        // written below.
        PathLoader::PathInfoDic.clear();
        root = fs::temp_directory_path() / ("trayfall-pathmove-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Jsons");
        engine::Resources::SetRoot(root);
        // 20 units along +x in two pieces of 10; its target is 10 units along +x from its start.
        WritePath(
            PathInfo{"Line20", 20, {{0, {0, 0, 0}}, {0.5f, {10, 0, 0}}, {1, {20, 0, 0}}}, {20, 0, 0}, {10, 0, 0}});
        // 20 units out and back: ends where it starts.
        WritePath(
            PathInfo{"Closed20", 20, {{0, {0, 0, 0}}, {0.5f, {10, 0, 0}}, {1, {0, 0, 0}}}, {0, 0, 0}, {10, 0, 0}});
        // A corner with a repeated point, as sampled chains give.
        WritePath(PathInfo{
            "Corner", 4, {{0, {}}, {0.75f, {3, 0, 0}}, {0.75f, {3, 0, 0}}, {1, {3, 0, 1}}}, {3, 0, 1}, {3, 0, 1}});
        // WritePath only writes, so a single refresh after the last file covers them.
        engine::Resources::Refresh();
        mover = Node::Create("mover");
    }
    void TearDown() override {
        engine::Log::RemoveListener(listener);
        engine::Log::SetConsoleEnabled(true);
        fs::remove_all(root);
    }
    void WritePath(const PathInfo& info) {
        // Puts the byte order mark in front, as the path writer does, so the movers read files of
        // the same form as real ones.
        std::ofstream(root / "Jsons" / (info.name + ".txt"), std::ios::binary) << "\xEF\xBB\xBF" << info.ToJson();
    }
    Vector3 Pos() const { return mover->GetTransform().Position(); }
    double Now() { return rt.Time().time; }

    engine::Runtime rt;
    fs::path root;
    int listener = 0;
    std::vector<std::string> errors;
    Node* mover = nullptr;
};

// ---- PathMove ----------------------------------------------------------------------------------

TEST_F(PathMoveTest, ATargetTurnsAndScalesThePathOntoIt) {
    // Recorded target 10 units along +x; asked for 5 units up the screen (+z) from the object.
    mover->GetTransform().SetPosition({1, 0, 1});
    auto* move = mover->AddComponent<PathMove>();
    // After the callback and the target come the path's name, the speed, the acceleration, the
    // automatic rotation and the loop flag.
    move->Move(nullptr, Vector3{1, 0, 6}, "Line20", 10, 0, false, false);
    // The scale is the asked distance over the recorded one: 5 / 10 = 0.5. The rotation turns +x
    // into +z, so the recorded target (10, 0, 0) becomes (0, 0, 10) and, scaled, (0, 0, 5).
    EXPECT_FLOAT_EQ(move->distanceRate, 0.5f);
    EXPECT_THAT((move->quaternion * Vector3{10, 0, 0}) * move->distanceRate, Close(Vector3(0, 0, 5)));
    EXPECT_THAT(move->quaternion * Vector3::Up(), Close(Vector3::Up())); // a quarter turn about the vertical
    EXPECT_EQ(move->waypointDic.size(), 3u);

    // A quarter of the 20 units is 5, scaled 2.5, added to the start at z = 1. The whole path
    // comes to 20 * 0.5 = 10, which gives z = 11 below.
    move->UpdatePathPos(0.25f);
    EXPECT_THAT(Pos(), Close(Vector3{1, 0, 3.5f})); // halfway to the recorded target, which lands on the asked one
    move->UpdatePathPos(1);
    EXPECT_THAT(Pos(), Close(Vector3{1, 0, 11}));
}

TEST_F(PathMoveTest, UpdatePathPosPlacesTheObjectAlongTheWaypoints) {
    auto* move = mover->AddComponent<PathMove>();
    int ends = 0;
    // Loads the path and stores the settings; no frame runs in this test, so the position comes
    // from the direct UpdatePathPos calls alone.
    ASSERT_TRUE(move->AcceptParatem([&] { ++ends; }, "Corner", 1, 0, false, false));
    // The start is added to each stored position, which is relative to the path's first point.
    move->originPos = {10, 0, 10};
    struct Case {
        float progress;
        Vector3 expected;
    } cases[] = {
        {-0.5f, {10, 0, 10}},                               // before the start: the start
        {0, {10, 0, 10}},         {0.375f, {11.5f, 0, 10}}, // halfway along the first piece
        {0.75f, {13, 0, 11}}, // exactly on a waypoint's progress: no piece holds it, the last waypoint
        {0.875f, {13, 0, 10.5f}},
    };
    // Within a piece the position is interpolated by progress: 0.375 is half of 0.75, so 1.5 of 3
    // units, and 0.875 is halfway from 0.75 to 1, so 0.5 of the last unit.
    for (const Case& c : cases) {
        move->UpdatePathPos(c.progress);
        EXPECT_THAT(Pos(), Close(c.expected)) << "progress " << c.progress;
    }
    EXPECT_EQ(ends, 0);
    // Progress beyond 1 is held at the last waypoint and reports the end; none of the values below
    // 1 did.
    move->UpdatePathPos(1.2f);
    EXPECT_THAT(Pos(), Close(Vector3{13, 0, 11}));
    EXPECT_EQ(ends, 1);
}

TEST_F(PathMoveTest, AutoRotateTurnsTheRightAxisAlongTheMotion) {
    auto* move = mover->AddComponent<PathMove>();
    ASSERT_TRUE(move->AcceptParatem(nullptr, "Corner", 1, 0, true, false));
    // Set after AcceptParatem to replace the rotation by hand. A quarter turn about z takes the
    // first piece from +x to +y, which is where the right axis has to point.
    move->quaternion = Quaternion::AngleAxis(90, {0, 0, 1}); // the path turned into the x-y plane
    move->UpdatePathPos(0.375f);
    EXPECT_THAT(mover->GetTransform().Right(), Close(Vector3{0, 1, 0}));
}

TEST_F(PathMoveTest, ALapAtSpeed10Over20UnitsTakesAboutTwoSeconds) {
    auto* move = mover->AddComponent<PathMove>();
    double endedAt = -1;
    move->Move([&] { endedAt = Now(); }, "Line20", 10, 0, false, false);
    rt.RunFor(0.75);
    // 0.75 s at 10 units per second is 7.5. A frame at 60 per second covers about 0.17 units, so
    // 0.4 allows a little over two frames.
    EXPECT_THAT(Pos(), NearWithin(Vector3{7.5f, 0, 0}, 0.4f));
    ASSERT_TRUE(rt.RunUntil([&] { return endedAt >= 0; }, 5));
    EXPECT_NEAR(endedAt, 2.0, 2.5 / 60);
    EXPECT_THAT(Pos(), Close(Vector3{20, 0, 0}));
    rt.RunFor(1.0);
    EXPECT_THAT(Pos(), Close(Vector3{20, 0, 0})); // no loop: it stays at the end
}

TEST_F(PathMoveTest, AnAcceleratingLoopKeepsTheSpeedItReached) {
    auto* move = mover->AddComponent<PathMove>();
    std::vector<double> ends;
    move->Move([&] { ends.push_back(Now()); }, "Closed20", 10, 5, false, true);
    ASSERT_TRUE(rt.RunUntil([&] { return ends.size() >= 2; }, 10));
    // From 10 u/s at 5 u/s^2, 20 units take (sqrt(300) - 10) / 5 = 1.46 s; the second lap starts at
    // sqrt(300) u/s and takes (sqrt(500) - sqrt(300)) / 5 = 1.01 s. A lap from 10 u/s again would take 1.46 s.
    EXPECT_NEAR(ends[0], 1.464, 0.05);
    EXPECT_NEAR(ends[1] - ends[0], 1.008, 0.05);
    // The third lap may already have begun. At sqrt(500) = 22.4 units per second one frame covers
    // about 0.37 units, hence the wide tolerance.
    EXPECT_THAT(Pos(), NearWithin(Vector3{0, 0, 0}, 0.5f));
}

// A new lap starts from where the last one ended, not from the first origin. "Line20" ends 20
// units from its start, so two laps lead to x = 40, while a closed path stays in place.
TEST_F(PathMoveTest, ALoopDriftsByTheDifferenceBetweenEndAndStart) {
    auto* move = mover->AddComponent<PathMove>();
    int laps = 0;
    move->Move([&] { ++laps; }, "Line20", 20, 0, false, true);
    ASSERT_TRUE(rt.RunUntil([&] { return laps == 2; }, 10));
    EXPECT_THAT(Pos(), Close(Vector3{40, 0, 0}));
}

TEST_F(PathMoveTest, StopLetsTheRunningLapFinishAndStartsNoOther) {
    auto* move = mover->AddComponent<PathMove>();
    int laps = 0;
    move->Move([&] { ++laps; }, "Closed20", 10, 0, false, true);
    // A lap takes 2 s, so the stop comes a quarter of the way through. The 4 s that follow would
    // have room for further laps.
    rt.RunFor(0.5);
    move->Stop();
    rt.RunFor(4);
    EXPECT_EQ(laps, 1);
    EXPECT_THAT(Pos(), Close(Vector3{0, 0, 0}));
    // The routine has ended and is not merely idling, so nothing is left running on the object.
    EXPECT_EQ(rt.RoutineCount(), 0u);
}

TEST_F(PathMoveTest, AMissingPathMovesNothing) {
    mover->GetTransform().SetPosition({1, 2, 3});
    auto* move = mover->AddComponent<PathMove>();
    // With looping asked for, a path that cannot be loaded must neither shift the object nor leave
    // a path set.
    move->Move(nullptr, Vector3{5, 0, 0}, "NoSuchPath", 10, 0, false, true);
    rt.RunFrames(10);
    EXPECT_THAT(Pos(), Close(Vector3{1, 2, 3}));
    EXPECT_EQ(move->pathInfo, nullptr);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& l) {
        return l.size() >= 10 && l.compare(l.size() - 10, 10, "NoSuchPath") == 0;
    }));
}

TEST_F(PathMoveTest, TheTestComponentRunsOnceWhenSwitchedOn) {
    auto* test = mover->AddComponent<PathMaker::Test>();
    test->pathName = "Line20";
    test->autoRotate = false;
    // The first frame is when the component adds the PathMove it works with; the switch is still
    // off, so nothing moves yet.
    rt.RunFrames(1);
    ASSERT_TRUE(mover->GetComponent<PathMove>());
    rt.RunFor(0.5);
    EXPECT_THAT(Pos(), Close(Vector3{0, 0, 0}));
    test->startMove = true;
    rt.RunFor(3);
    // The switch is reset by the component itself, so one setting gives one run.
    EXPECT_FALSE(test->startMove);
    EXPECT_THAT(Pos(), Close(Vector3{20, 0, 0}));
}

// ---- StraightMove ------------------------------------------------------------------------------

TEST_F(PathMoveTest, AStraightMoveLandsOnItsTargetOnce) {
    auto* move = mover->AddComponent<StraightMove>();
    int ends = 0;
    move->Move([&] { ++ends; }, Vector3{0, 6, 0}, 6, 0, false, false);
    EXPECT_THAT(mover->GetTransform().Right(), Close(Vector3{0, 1, 0})); // turned along its way at once
    // 0.5 s at 6 units per second covers 3 of the 6 units; 0.2 allows two frames of 0.1.
    rt.RunFor(0.5);
    EXPECT_THAT(Pos(), NearWithin(Vector3{0, 3, 0}, 0.2f));
    // Runs half a second past the landing, which would show a second callback or an overshoot.
    rt.RunFor(1.0);
    EXPECT_EQ(ends, 1);
    EXPECT_THAT(Pos(), Close(Vector3{0, 6, 0}));
}

TEST_F(PathMoveTest, ALoopingStraightMoveNeverStops) {
    auto* move = mover->AddComponent<StraightMove>();
    int ends = 0;
    move->Move([&] { ++ends; }, Vector3{1, 0, 0}, 2, 0, false, true);
    // The target is 1 unit away and reached after 0.5 s. At speed 2 the object is near x = 4 after
    // 2 s, so it flew on past the target and the end was not reported.
    rt.RunFor(2);
    EXPECT_EQ(ends, 0);
    EXPECT_GT(Pos().x, 3.5f);
}

TEST_F(PathMoveTest, AStraightMoveWithNothingToCoverEndsAtOnce) {
    mover->GetTransform().SetPosition({1, 1, 0});
    auto* move = mover->AddComponent<StraightMove>();
    int ends = 0;
    // The target differs only in z, which does not count as distance to cover. The object is
    // placed there and the callback runs inside Move, before a single frame.
    move->Move([&] { ++ends; }, Vector3{1, 1, 5}, 3, 0, false, false);
    EXPECT_EQ(ends, 1);
    EXPECT_THAT(Pos(), Close(Vector3{1, 1, 5}));
}

// ---- BezierMove and CurveUtils -----------------------------------------------------------------

TEST_F(PathMoveTest, ADelayedBezierMoveWaitsThenLandsAfterDelayPlusDuration) {
    // A place off the curve, so that a mover touching the object during the delay would be
    // noticed.
    mover->GetTransform().SetPosition({9, 9, 9});
    auto* move = mover->AddComponent<BezierMove>();
    int ends = 0;
    double endedAt = -1;
    move->Move(
        1, Vector3{0, 0, 0}, Vector3{1, 2, 0}, Vector3{2, 0, 0},
        [&] {
            ++ends;
            endedAt = Now();
        },
        0.5f);
    rt.RunFor(0.45);
    EXPECT_THAT(Pos(), Close(Vector3{9, 9, 9})); // still during the delay
    rt.RunFor(0.55);                            // 1.0 s: halfway along the curve
    // At t = 0.5 the control point weighs 0.5 and each end 0.25: x = 0.5 * 1 + 0.25 * 2 = 1 and y
    // = 0.5 * 2 = 1.
    EXPECT_THAT(Pos(), NearWithin(Vector3{1, 1, 0}, 0.05f));
    ASSERT_TRUE(rt.RunUntil([&] { return ends > 0; }, 2));
    EXPECT_NEAR(endedAt, 1.5, 1.5 / 60);
    EXPECT_THAT(Pos(), Close(Vector3{2, 0, 0}));
    // Gives the component time to remove itself. The pointer in move must not be used from here
    // on, so the node is asked instead.
    rt.RunFrames(2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(mover->GetComponent<BezierMove>(), nullptr); // removed itself
}

TEST(CurveUtilsTest, SamplesStopOneStepShortOfTheEnd) {
    Vector3 s{0, 0, 0}, c{2, 4, 0}, e{4, 0, 0};
    // With a count of n the samples lie at t = i / n for i below n, here 0 to 0.75. The end point
    // is not among them, so a caller who needs it has to add it.
    EXPECT_THAT(CurveUtils::GetBezierPoints(s, c, e, 4), ElementsAre(Close(CurveUtils::GetBezierPoint(s, c, e, 0)),
                                                                     Close(CurveUtils::GetBezierPoint(s, c, e, 0.25f)),
                                                                     Close(CurveUtils::GetBezierPoint(s, c, e, 0.5f)),
                                                                     Close(CurveUtils::GetBezierPoint(s, c, e, 0.75f))));
    EXPECT_THAT(CurveUtils::GetBezierPoint(s, c, e, 0.5f), Close(Vector3{2, 2, 0}));
    // The weights at 0.25 are 0.5625, 0.375 and 0.0625: x = 0.375 * 2 + 0.0625 * 4 = 1 and y =
    // 0.375 * 4 = 1.5.
    EXPECT_THAT(CurveUtils::GetBezierPoint(s, c, e, 0.25f), Close(Vector3{1, 1.5f, 0}));
    EXPECT_THAT(CurveUtils::GetBezierPoint(s, c, e, 1), Close(e));
    // A count of zero or below gives an empty list, so no step of 1 / 0 is taken.
    EXPECT_TRUE(CurveUtils::GetBezierPoints(s, c, e, 0).empty());
    EXPECT_TRUE(CurveUtils::GetBezierPoints(s, c, e, -3).empty());
}

} // namespace
