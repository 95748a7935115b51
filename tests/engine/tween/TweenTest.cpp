/*
 * Runs tweens against a manually stepped Runtime and checks the values they write and the
 * callbacks they fire. Tests build tweens through Tweens, run frames, then read the transform,
 * colour or captured variable being driven. A parameterised table covers the transform tweens; the
 * tests after it cover killing, time scale, delay, loops, pausing, colours and nesting. Callbacks
 * capture locals by reference, so those locals must stay alive while the frames run.
 */
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/tween/Tweens.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace engine;

namespace {

// Compares per axis so that a failure names the axis. The reported line is the one in here, not
// the caller's, unless the caller adds a trace.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The parent stands at x 10, so world and local positions differ by 10 and a tween that mixes them
// up is caught. Frames last 0.05 s unless a test sets another step.
struct TweenFixture : ::testing::Test {
    Runtime rt;
    Node* parent = Node::Create("Parent");
    Node* node = Node::Create("Node", parent);
    Transform& tr = node->GetTransform();
    void SetUp() override {
        rt.SetManualDelta(0.05f);
        parent->GetTransform().SetPosition({10, 0, 0});
    }
};

// One row of the table below: make starts the tween, and read turns the driven property into a
// Vector3, so that moves, scales and rotations share one comparison.
struct TransformCase {
    // Also becomes the test's name suffix, so it has to be unique and made of letters and digits.
    const char* name;
    std::function<Tween(Transform&)> make; // over 1 s, linear
    std::function<Vector3(const Transform&)> read;
    Vector3 half, end;
    // Found by GoogleTest through argument lookup; it prints the name where the parameter is
    // shown.
    friend void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }
};

class TransformTweens : public TweenFixture, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(TransformTweens, ReachHalfWayAndTheGoal) {
    // With the parent at x 10 the world start is (11, 2, 3), which the expected values of the
    // world cases build on.
    tr.SetLocalPosition({1, 2, 3});
    const auto& c = GetParam();
    Tween t = c.make(tr);
    // Set before the first frame. With the default OutQuad the half-way value would be three
    // quarters of the way instead.
    t.SetEase(Ease::Linear);
    rt.RunFor(0.5);
    ExpectNear(c.read(tr), c.half, 2e-3f);
    EXPECT_TRUE(t.IsPlaying());
    rt.RunFor(0.5);
    ExpectNear(c.read(tr), c.end, 1e-4f);
    EXPECT_FALSE(t.IsActive());
    // The handle still tells how the tween ended after it is no longer active.
    EXPECT_TRUE(t.IsComplete());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TransformTweens,
    ::testing::Values(TransformCase{"Move",
                                    [](Transform& t) {
                                        // World x goes from 11 to 15, so half way is 13; y and z
                                        // already match the goal.
                                        return Tweens::Move(t, {15, 2, 3}, 1);
                                    },
                                    [](const Transform& t) { return t.Position(); },
                                    {13, 2, 3},
                                    {15, 2, 3}},
                      TransformCase{"LocalMove",
                                    [](Transform& t) {
                                        // Local goal, so the parent's offset plays no part: half
                                        // way from (1, 2, 3) is (2, 3, 4).
                                        return Tweens::LocalMove(t, {3, 4, 5}, 1);
                                    },
                                    [](const Transform& t) { return t.LocalPosition(); },
                                    {2, 3, 4},
                                    {3, 4, 5}},
                      TransformCase{"LocalMoveX",
                                    [](Transform& t) { return Tweens::LocalMoveX(t, -1, 1); },
                                    [](const Transform& t) { return t.LocalPosition(); },
                                    {0, 2, 3},
                                    {-1, 2, 3}},
                      TransformCase{"MoveY",
                                    [](Transform& t) { return Tweens::MoveY(t, 4, 1); },
                                    [](const Transform& t) { return t.Position(); },
                                    {11, 3, 3},
                                    {11, 4, 3}},
                      TransformCase{"Scale",
                                    [](Transform& t) { return Tweens::Scale(t, 1.4f, 1); },
                                    [](const Transform& t) { return t.LocalScale(); },
                                    {1.2f, 1.2f, 1.2f},
                                    {1.4f, 1.4f, 1.4f}},
                      TransformCase{"LocalRotate",
                                    [](Transform& t) {
                                        // Rotations are read as the turned forward vector. Half of
                                        // 90 degrees about y is 45, which gives 0.70711 on both x
                                        // and z.
                                        return Tweens::LocalRotate(t, {0, 90, 0}, 1);
                                    },
                                    [](const Transform& t) { return t.LocalRotation() * Vector3::Forward(); },
                                    {0.70711f, 0, 0.70711f},
                                    {1, 0, 0}},
                      TransformCase{"LocalRotateBeyond360",
                                    [](Transform& t) {
                                        // The whole 540 degrees are travelled: 270 at half time
                                        // points forward to -x, and the end looks the same as 180.
                                        // A shortest-way rotation would show 90 degrees at half
                                        // time.
                                        return Tweens::LocalRotate(t, {0, 540, 0}, 1, RotateMode::Beyond360);
                                    },
                                    [](const Transform& t) { return t.LocalRotation() * Vector3::Forward(); },
                                    {-1, 0, 0},
                                    {0, 0, -1}},
                      TransformCase{"Path",
                                    [](Transform& t) {
                                        // From (1,2,3) up 2 and right 2 (world, under the parent at x 10).
                                        return Tweens::Path(t, {{11, 4, 3}, {13, 4, 3}}, 1);
                                    },
                                    [](const Transform& t) { return t.Position(); },
                                    {11, 4, 3},
                                    {13, 4, 3}}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return info.param.name; });

TEST_F(TweenFixture, DefaultEaseIsOutQuad) {
    EXPECT_EQ(Tweens::DefaultEase(), Ease::OutQuad);
    Tweens::LocalMoveX(tr, 4, 1);
    rt.RunFor(0.5);
    // OutQuad at half time is 0.75, and 0.75 * 4 = 3; a linear tween would be at 2.
    EXPECT_NEAR(tr.LocalPosition().x, 3, 1e-4f);
}

// An item five units from its slot, at speed 50, flies for 0.1 s: six frames at 60 per second.
TEST_F(TweenFixture, ShortFlightEndsOnTheFrameItsDurationIsReached) {
    // Six steps of a rounded 1/60 need not add up to exactly 0.1, so landing on the sixth frame
    // also depends on how the end is compared.
    rt.SetManualDelta(1.0f / 60);
    bool landed = false;
    Tweens::LocalMove(tr, {5, 0, 0}, 5.0f / 50.0f).OnComplete([&] { landed = true; });
    rt.RunFrames(5);
    EXPECT_FALSE(landed);
    rt.RunFrames(1);
    EXPECT_TRUE(landed);
    ExpectNear(tr.LocalPosition(), {5, 0, 0});
}

TEST_F(TweenFixture, KillLeavesTheValueOrCompletesIt) {
    std::string log;
    Tween a = Tweens::LocalMoveX(tr, 10, 1).SetEase(Ease::Linear).OnComplete([&] { log += "complete;"; }).OnKill([&] {
        log += "kill;";
    });
    rt.RunFor(0.5);
    // A plain kill fires OnKill but not OnComplete, and leaves x where the last frame put it.
    a.Kill();
    EXPECT_EQ(log, "kill;");
    EXPECT_NEAR(tr.LocalPosition().x, 5, 1e-3f);
    EXPECT_FALSE(a.IsActive());
    rt.RunFor(1);
    EXPECT_NEAR(tr.LocalPosition().x, 5, 1e-3f);

    log.clear();
    // Starts from the 5 left by the first tween. Killing with completion jumps to the goal and
    // fires OnComplete before OnKill.
    Tween b = Tweens::LocalMoveX(tr, 0, 1).OnComplete([&] { log += "complete;"; }).OnKill([&] { log += "kill;"; });
    rt.RunFor(0.2);
    b.Kill(true);
    EXPECT_EQ(log, "complete;kill;");
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 0);
}

TEST_F(TweenFixture, KillByTargetStopsOnlyThatTargetsTweens) {
    Node* other = Node::Create("Other");
    Tween mine1 = Tweens::Scale(tr, 2, 1);
    Tween mine2 = Tweens::LocalMoveY(tr, 3, 1);
    Tween theirs = Tweens::Scale(other->GetTransform(), 2, 1);
    Sequence free = Tweens::NewSequence();
    // This tween moves tr as well, but as part of a sequence it is not found by target: the kill
    // below counts 2, not 3.
    free.Append(Tweens::LocalMoveZ(tr, 5, 1));
    rt.RunFrames(2);
    EXPECT_TRUE(Tweens::IsTweening(&tr));
    EXPECT_EQ(Tweens::Kill(&tr), 2);
    EXPECT_FALSE(mine1.IsActive());
    EXPECT_FALSE(mine2.IsActive());
    EXPECT_TRUE(theirs.IsActive());
    EXPECT_TRUE(free.IsActive()); // a sequence has no target unless it is given one
    EXPECT_FALSE(Tweens::IsTweening(&tr));
}

// Selecting an item while its unselect tween runs: the unselect stops where it is, the select
// scale takes over from there.
TEST_F(TweenFixture, NewTweenAfterKillStartsFromTheCurrentValue) {
    tr.SetLocalScale({1.4f, 1.4f, 1.4f});
    Tweens::Scale(tr, 1, 0.2f);
    rt.RunFrames(2);
    // Two frames are half of the 0.2 s. The asserts make sure the unselect tween really is part
    // way, or the comparison with reached would prove nothing.
    float reached = tr.LocalScale().x;
    ASSERT_LT(reached, 1.4f);
    ASSERT_GT(reached, 1.0f);
    // Without this, both tweens would write the scale in the same frames.
    Tweens::Kill(&tr);
    bool outlined = false;
    Tweens::Scale(tr, 1.4f, 0.2f).OnComplete([&] { outlined = true; });
    rt.RunFrames(1);
    EXPECT_GT(tr.LocalScale().x, reached);
    rt.RunFor(0.2);
    EXPECT_TRUE(outlined);
    EXPECT_FLOAT_EQ(tr.LocalScale().x, 1.4f);
}

TEST_F(TweenFixture, ScaledTweensStandStillAtTimeScaleZeroRealTimeOnesGoOn) {
    Tween scaled = Tweens::LocalMoveX(tr, 1, 0.5f);
    Node* window = Node::Create("Window");
    // SetUpdate(true) puts this tween on unscaled time.
    Tween real = Tweens::LocalMoveX(window->GetTransform(), 1, 0.5f).SetUpdate(true);
    Time::SetTimeScale(0);
    rt.RunFor(1);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 0);
    EXPECT_TRUE(scaled.IsActive());
    EXPECT_FLOAT_EQ(window->GetTransform().LocalPosition().x, 1);
    EXPECT_FALSE(real.IsActive());
    Time::SetTimeScale(1);
    // No time was used up while the scale was 0, so the tween still needs its full 0.5 s.
    rt.RunFor(0.5);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 1);
}

TEST_F(TweenFixture, DelayWaitsAndStartValueIsReadAfterIt) {
    Tweens::LocalMoveX(tr, 10, 0.5f).SetDelay(0.5f).SetEase(Ease::Linear);
    rt.RunFor(0.25);
    tr.SetLocalPosition({6, 0, 0}); // moved by someone else before the tween starts
    rt.RunFor(0.25);
    // The delay has just run out and no tween time has passed, so the value is still the one set
    // from outside.
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 6);
    rt.RunFor(0.25);
    // Half way from 6 to 10. A start value read at creation would give 5.
    EXPECT_NEAR(tr.LocalPosition().x, 8, 1e-3f);
}

TEST_F(TweenFixture, TweenOfADestroyedTargetEndsQuietly) {
    bool called = false;
    // OnKill sets the flag too: when the target is destroyed, neither callback may run.
    Tween t = Tweens::Scale(tr, 2, 1).OnComplete([&] { called = true; }).OnKill([&] { called = true; });
    // A delayed call drives no object, so it needs an explicit target to end with the node.
    Tween d = Tweens::DelayedCall(0.5f, [&] { called = true; }).SetTarget(node);
    rt.RunFor(0.2);
    Destroy(node);
    rt.RunFor(2);
    EXPECT_FALSE(called);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(d.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenFixture, LoopsRestartOrGoBackAndForth) {
    // 0.75 s is one way out plus half of the way back, hence 0.5. With two loops the last one runs
    // backwards and ends at the start value.
    Tweens::LocalMoveX(tr, 1, 0.5f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
    rt.RunFor(0.75);
    EXPECT_NEAR(tr.LocalPosition().x, 0.5f, 1e-3f);
    rt.RunFor(0.25);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 0);

    Node* other = Node::Create("Other");
    Transform& o = other->GetTransform();
    Tween forever = Tweens::LocalMoveY(o, 1, 0.5f).SetEase(Ease::Linear).SetLoops(-1);
    // Two full loops of 0.5 s plus half of a third; a restarting loop is at 0.5 there.
    rt.RunFor(1.25);
    EXPECT_NEAR(o.LocalPosition().y, 0.5f, 1e-3f);
    EXPECT_TRUE(forever.IsActive());
    forever.Kill(true); // endless: killing cannot complete it
    EXPECT_FALSE(forever.IsActive());
}

TEST_F(TweenFixture, PunchSwingsAndComesBack) {
    tr.SetLocalScale({1, 1, 1});
    float widest = 1;
    // The peak is gathered on each update, because the swing may be anywhere when the test itself
    // looks.
    Tweens::PunchScale(tr, {0.2f, 0.2f, 0}, 0.5f, 4).OnUpdate([&] { widest = std::max(widest, tr.LocalScale().x); });
    rt.RunFor(0.2);
    EXPECT_GT(std::fabs(tr.LocalScale().x - 1.0f), 0.01f);
    rt.RunFor(0.35);
    // A punch has no goal of its own: it must end exactly on the scale it began with, or repeated
    // punches would drift.
    ExpectNear(tr.LocalScale(), {1, 1, 1}, 1e-5f);
    EXPECT_GT(widest, 1.1f);
}

TEST_F(TweenFixture, FreeValuesAndDelayedCalls) {
    float seen = -1;
    int calls = 0;
    // Has no object behind it; the setter is the only output, and half way from 2 to 4 is 3.
    Tweens::Float(2, 4, 0.5f, [&](float v) { seen = v; }).SetEase(Ease::Linear);
    Tweens::DelayedCall(0.3f, [&] { ++calls; });
    rt.RunFor(0.25);
    EXPECT_NEAR(seen, 3, 1e-3f);
    EXPECT_EQ(calls, 0);
    // Runs well past both ends, so a call that repeated would show up in the count.
    rt.RunFor(0.5);
    EXPECT_FLOAT_EQ(seen, 4);
    EXPECT_EQ(calls, 1);
}

TEST_F(TweenFixture, CallbacksMayStartAndKillTweens) {
    // Declared before the tweens are made because the callbacks refer to these handles.
    Tween first;
    Tween second;
    // The new tween is added while the tweens are being updated, and it starts from the x of 1
    // just reached.
    first = Tweens::LocalMoveX(tr, 1, 0.1f).OnComplete([&] { second = Tweens::LocalMoveX(tr, 2, 0.1f); });
    Tween selfKilling;
    // Kills itself from inside its own update, so the tween must cope with having ended when the
    // callback returns.
    selfKilling = Tweens::LocalMoveY(tr, 1, 1).OnUpdate([&] { selfKilling.Kill(); });
    rt.RunFor(0.1);
    EXPECT_TRUE(second.IsActive());
    EXPECT_FALSE(selfKilling.IsActive());
    rt.RunFor(0.2);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 2);
}

TEST_F(TweenFixture, PausedTweenWaits) {
    Tween t = Tweens::LocalMoveX(tr, 1, 0.5f);
    t.Pause();
    rt.RunFor(1);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 0);
    EXPECT_FALSE(t.IsPlaying());
    t.Play();
    // The paused second did not count: the full duration runs from here.
    rt.RunFor(0.5);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 1);
}

// A widget-like object: anything with Color()/SetColor() fades through ColorOf and FadeOf.
class Swatch : public Component {
public:
    // The type needs its namespace here because the member function Color hides it inside the
    // class.
    engine::Color Color() const { return color_; }
    void SetColor(engine::Color c) { color_ = c; }

private:
    engine::Color color_ = engine::Color::White();
};

TEST_F(TweenFixture, ColourAndAlphaOfAnyObjectWithAColour) {
    auto* swatch = node->AddComponent<Swatch>();
    swatch->SetColor({1, 1, 1, 0});
    // Only alpha is driven; the other channels keep the values set above.
    Tweens::FadeOf(*swatch, 1, 0.2f);
    rt.RunFor(0.2);
    EXPECT_FLOAT_EQ(swatch->Color().a, 1);
    Tweens::ColorOf(*swatch, {1, 0, 0, 0.5f}, 0.2f).SetEase(Ease::Linear);
    rt.RunFor(0.1);
    // Half way from opaque white to {1, 0, 0, 0.5}: green falls from 1 to 0.5 and alpha from 1 to
    // 0.75.
    EXPECT_NEAR(swatch->Color().g, 0.5f, 1e-3f);
    EXPECT_NEAR(swatch->Color().a, 0.75f, 1e-3f);
    // Removes only the component, with its colour tween half done. The node lives on, so the tween
    // has to follow the component's life.
    Destroy(swatch);
    rt.RunFor(0.2); // its tween ends with it
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Widgets that keep their colour in a public field, as the UI's graphics do.
class Patch : public Component {
public:
    engine::Color color = engine::Color::White();
};

TEST_F(TweenFixture, ColourFieldsFadeToo) {
    auto* patch = node->AddComponent<Patch>();
    Tweens::FadeOf(*patch, 0, 0.2f).SetEase(Ease::Linear);
    rt.RunFor(0.1);
    EXPECT_NEAR(patch->color.a, 0.5f, 1e-3f);
    // The component itself is the target to kill by. The next tween then starts from an alpha of
    // 0.5.
    Tweens::Kill(patch);
    Tweens::ColorOf(*patch, {0, 0, 1, 1}, 0.2f);
    rt.RunFor(0.2);
    EXPECT_FLOAT_EQ(patch->color.r, 0);
    EXPECT_FLOAT_EQ(patch->color.a, 1);
}

TEST_F(TweenFixture, KillingANestedTweenIsRefused) {
    LogCapture log;
    Tween inner = Tweens::LocalMoveX(tr, 1, 1);
    Sequence s = Tweens::NewSequence().Append(inner);
    // Refused and logged without any effect on the tween, which still reaches its goal as part of
    // the sequence.
    inner.Kill();
    EXPECT_TRUE(log.HasError("Tween::Kill(): a tween inside a sequence ends with its sequence"));
    rt.RunFor(1.1);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 1);
}

} // namespace
