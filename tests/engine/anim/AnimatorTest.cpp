/*
 * Drives animation controllers, particle systems and prefab loading through a live Runtime and
 * checks the visible results: node transforms, event calls, particle counts and logged errors. The
 * fixture parses one JSON controller and hangs it on a small node tree; its tests then set
 * parameters, step frames and read the nodes back. Animators advance only as frames run, so a
 * parameter must be set before the frame meant to react to it. Particles are stepped by hand
 * through Simulate instead. The loader tests need no Runtime, since they only parse JSON and
 * compare error text.
 */
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Motion.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Stands on the same node as the Animator and records what the clip's events call. The two methods
// cover both handler shapes: one without arguments, one that reads the event's string.
struct EffectReceiver : Component {
    int effects = 0;
    std::string lastText;
    void PlayEffect() { ++effects; }
    void Say(const AnimationEvent& e) { lastText = e.stringParameter; }
};

// Show has a 1 s clip at speed 2, so it plays in 0.5 s, while key and event times stay in clip
// seconds. Curve paths name children of the Animator's node. Leaving Show needs the clip finished
// and both conditions true; level defaults to 2, above the threshold of 1, so only "open" holds
// the transition back.
const char* kPop = R"({
  "parameters": [{"name": "show", "type": "Trigger"}, {"name": "open", "type": "Bool"}, {"name": "level", "type": "Int", "default": 2}],
  "layers": [{"defaultState": "Idle", "states": [
      {"name": "Idle"},
      {"name": "Show", "speed": 2, "clip": {"length": 1.0,
        "curves": [{"path": "Icon", "property": "scale", "keys": [[0, [0, 0, 1], "outBack"], [1, [1, 1, 1]]]},
                   {"path": "Icon", "property": "euler.z", "keys": [[0, 0], [1, 90]]},
                   {"path": "Shine", "property": "active", "keys": [[0, false], [0.5, true]]}],
        "events": [{"time": 0.5, "function": "PlayEffect"}, {"time": 0.75, "function": "Say", "string": "hi"},
                   {"time": 0.9, "function": "NobodyListens"}]}},
      {"name": "Open", "clip": {"length": 0.4, "loop": true}}],
    "transitions": [
      {"from": "Any", "to": "Show", "conditions": [{"parameter": "show"}]},
      {"from": "Show", "to": "Open", "exitTime": 1, "conditions": [{"parameter": "open"}, {"parameter": "level", "mode": "Greater", "threshold": 1}]}]}]})";

// The node and component pointers are borrowed: nothing here deletes them.
struct AnimatorTest : ::testing::Test {
    Runtime rt;
    LogCapture log;
    Node* node = nullptr;
    Node* icon = nullptr;
    Node* shine = nullptr;
    Animator* animator = nullptr;
    EffectReceiver* receiver = nullptr;
    void SetUp() override {
        std::string error;
        auto controller = AnimatorController::FromJson(Json::parse(kPop), &error);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with null
        // pointers, and the loader's own message is printed.
        ASSERT_TRUE(controller) << error;
        node = Node::Create("Window");
        icon = Node::Create("Icon", node);
        shine = Node::Create("Shine", node);
        receiver = node->AddComponent<EffectReceiver>();
        animator = node->AddComponent<Animator>();
        animator->controller = controller;
    }
};

} // namespace

// Ties the function name written in a clip to the method. "NobodyListens" has no such line, which
// the event test relies on.
TRAYFALL_ANIMATION_EVENT(EffectReceiver, PlayEffect);
TRAYFALL_ANIMATION_EVENT(EffectReceiver, Say);

TEST_F(AnimatorTest, ParametersAreTypedAndTriggersStartTheirState) {
    EXPECT_TRUE(animator->HasParameter("show", AnimatorControllerParameterType::Trigger));
    // A parameter matches by name and type together, so the right name with the wrong type is not
    // found.
    EXPECT_FALSE(animator->HasParameter("show", AnimatorControllerParameterType::Bool));
    EXPECT_FALSE(animator->HasParameter("hide", AnimatorControllerParameterType::Trigger));
    EXPECT_EQ(animator->GetInteger("level"), 2);

    rt.RunFrames(1);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Idle");
    // Idle has no clip, so its length is 0.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).length, 0);
    animator->SetTrigger("show");
    rt.RunFrames(1);
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(info.name, "Show");
    EXPECT_FLOAT_EQ(info.length, 0.5f) << "a 1 s clip at speed 2";
    animator->SetTrigger("nope");
    EXPECT_TRUE(log.HasError("Animator::SetTrigger(): \"Window\" has no parameter \"nope\""));
}

// Each frame is 0.1 s at speed 2, so the clip moves 0.2 a frame: 0.2 after one frame, 0.6 after
// three, 1.2 after six. Changing the delta or the speed shifts every check below.
TEST_F(AnimatorTest, ClipsMoveNodePropertiesAndCallNamedOperations) {
    animator->SetTrigger("show");
    rt.SetManualDelta(0.1f);
    rt.RunFrames(1); // 0.2 s into the clip
    EXPECT_GT(icon->GetTransform().LocalScale().x, 0.2f) << "out-back runs ahead of linear";
    EXPECT_FALSE(shine->ActiveSelf());
    EXPECT_EQ(receiver->effects, 0);
    // 0.6 lies past the "active" key and the PlayEffect event, both at 0.5, but before the Say
    // event at 0.75.
    rt.RunFrames(2); // 0.6
    EXPECT_TRUE(shine->ActiveSelf());
    EXPECT_EQ(receiver->effects, 1);
    rt.RunFrames(3); // past the end: the last pose holds
    EXPECT_FLOAT_EQ(icon->GetTransform().LocalScale().x, 1);
    EXPECT_NEAR(icon->GetTransform().LocalEulerAngles().z, 90, 1e-3f);
    EXPECT_EQ(receiver->lastText, "hi");
    EXPECT_EQ(receiver->effects, 1) << "each event fires once";
    EXPECT_TRUE(log.HasError("Animator::FireEvents(): the event \"NobodyListens\" has no receiver on \"Window\""));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Show") << "conditions not met";
    // The clip has already ended, so the exit time is met and the next frame can take the
    // transition.
    animator->SetBool("open", true);
    rt.RunFrames(1);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Open");
}

TEST_F(AnimatorTest, UnscaledAnimatorsRunWhileTheGameIsPausedAndNormalOnesStop) {
    Time::SetTimeScale(0);
    animator->SetTrigger("show");
    rt.RunFor(0.3);
    // 0 is the scale of Show's first key: the trigger is taken even with time stopped, but the
    // clip does not advance.
    EXPECT_FLOAT_EQ(icon->GetTransform().LocalScale().x, 0);
    animator->updateMode = AnimatorUpdateMode::UnscaledTime;
    // 0.6 s at speed 2 is 1.2 s of clip time, past its end at 1.
    rt.RunFor(0.6);
    EXPECT_FLOAT_EQ(icon->GetTransform().LocalScale().x, 1);
    // The scale is set through a static call and not on rt, so it is put back.
    Time::SetTimeScale(1);
}

TEST_F(AnimatorTest, ReenablingReturnsToTheDefaultState) {
    animator->SetTrigger("show");
    rt.RunFrames(2);
    node->SetActive(false);
    node->SetActive(true);
    // No frame runs after the node is switched back on, so the state must already read as Idle
    // without an update.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Idle");
}

TEST(AnimationClipTest, BadClipsAndControllersSayWhatIsWrong) {
    struct Case {
        const char* json;
        const char* error;
    };
    for (const Case& c : {
             Case{R"({"curves": [{"property": "scale"}]})", "curve 0 (scale) needs a list of \"keys\""},
             Case{R"({"curves": [{"property": "x", "keys": [[1, 0], [0, 1]]}]})", "keys must be in time order"},
             Case{R"({"curves": [{"property": "x", "keys": [[0, 0, "wobble"]]}]})", "unknown ease"},
         }) {
        // A fresh string for each case, so that an earlier message cannot satisfy a later check.
        std::string error;
        EXPECT_FALSE(AnimationClip::FromJson(Json::parse(c.json), &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A "clip" given as a string is looked up by name, unlike the inline objects above, so the
    // third case fails on the lookup.
    for (
        const Case& c : {
            Case{R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"to": "B", "exitTime": 1}]}]})",
                 "a transition goes to the unknown state \"B\""},
            Case{
                R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"to": "A", "conditions": [{"parameter": "go"}]}]}]})",
                "a condition names the unknown parameter \"go\""},
            Case{R"({"layers": [{"states": [{"name": "A", "clip": "Anim/Missing"}]}]})",
                 "names the missing clip \"Anim/Missing\""},
            Case{R"({"decorative": 1, "layers": []})", "\"decorative\" must be true or false"},
        }) {
        std::string error;
        EXPECT_FALSE(AnimatorController::FromJson(Json::parse(c.json), &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(AnimatorMotionTest, ADecorativeLoopHoldsItsFirstPoseUnderReducedMotionAndGoesOnWithout) {
    Runtime rt;
    std::string error;
    // With no defaultState the only state plays, and a curve without a path moves the Animator's
    // own node.
    auto pulse = AnimatorController::FromJson(Json::parse(R"({"decorative": true, "layers": [{"states": [
        {"name": "Loop", "clip": {"length": 1.2, "loop": true,
          "curves": [{"property": "scale", "keys": [[0, [1, 1, 1]], [0.6, [1.2, 1.2, 1]], [1.2, [1, 1, 1]]]}]}}]}]})"),
                                              &error);
    ASSERT_TRUE(pulse) << error;
    Node* button = Node::Create("Button");
    button->AddComponent<Animator>()->controller = pulse;
    // 0.3 s is halfway to the 1.2 peak at 0.6 s.
    rt.RunFor(0.3);
    EXPECT_GT(button->GetTransform().LocalScale().x, 1.01f) << "it breathes";
    Motion::SetReduced(true);
    rt.RunFrames(1);
    EXPECT_EQ(button->GetTransform().LocalScale(), Vector3::One()) << "back at its first pose";
    rt.RunFor(0.3);
    EXPECT_EQ(button->GetTransform().LocalScale(), Vector3::One()) << "and stands still";
    Motion::SetReduced(false);
    rt.RunFor(0.3);
    EXPECT_GT(button->GetTransform().LocalScale().x, 1.01f) << "it breathes again";
}

TEST(ParticleSystemTest, BurstsEmitLiveFallAndFade) {
    Runtime rt;
    Node* n = Node::Create("Stars");
    auto* ps = n->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->seed = 7;
    ps->duration = 1;
    ps->bursts = {{0, 12}, {0.5f, 5}};
    // Equal bounds leave no spread, so lifetime, speed and size are exact; with no start speed,
    // only gravity moves the particles.
    ps->startLifetime = {0.8f, 0.8f};
    ps->startSpeed = {0, 0};
    ps->gravity = {0, -100, 0};
    ps->colorOverLifetime = {{0, Color{1, 1, 1, 1}}, {1, Color{1, 1, 1, 0}}};
    ps->sizeOverLifetime = {{0, 1}, {1, 2}};
    ps->startSize = {10, 10};
    ps->Play();
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->ParticleCount(), 12u);
    ps->Simulate(0.5f); // 0.6: the second burst
    EXPECT_EQ(ps->ParticleCount(), 17u);
    const Particle& p = ps->Particles().front();
    EXPECT_LT(p.position.y, 0) << "gravity pulls it down";
    // The first burst is 0.5 s old here, not 0.6: its particles do not age in the step that emits
    // them. Alpha is 1 - 0.625 = 0.375 and size 10 * 1.625 = 16.25.
    EXPECT_NEAR(p.color.a, 1 - 0.5f / 0.8f, 1e-3f);
    EXPECT_NEAR(p.size, 10 * (1 + 0.5f / 0.8f), 1e-3f);
    ps->Simulate(0.3f); // 0.9: the first burst has died
    EXPECT_EQ(ps->ParticleCount(), 5u);
    ps->Simulate(1.0f);
    EXPECT_FALSE(ps->IsAlive()) << "a one-shot system ends";

    ps->looping = true;
    ps->rateOverTime = 10;
    ps->bursts.clear();
    ps->Play();
    ps->Simulate(0.55f);
    // 10 a second for 0.55 s makes 5.5, and only whole particles are emitted.
    EXPECT_EQ(ps->ParticleCount(), 5u);
    EXPECT_TRUE(ps->IsPlaying());
}

TEST(AnimatorPrefabTest, AControllerThatDoesNotLoadRefusesThePrefabAMissingPictureDoesNot) {
    Runtime rt;
    LogCapture log;
    Json withController = Json::parse(R"({"name": "Bag", "components": [
        {"type": "Animator", "fields": {"controller": "Anim/NoSuchController"}}]})");
    try {
        Prefab::Instantiate(withController);
        // Reached only when nothing was thrown; FAIL also leaves the test, so the picture half is
        // then skipped.
        FAIL() << "the prefab was made";
    } catch (const PrefabError& e) {
        EXPECT_STREQ(e.what(),
                     "Prefab::Instantiate(): Bag Animator.controller names the missing asset \"Anim/NoSuchController\"");
    }
    Json withPicture = Json::parse(R"({"name": "Icon", "components": [
        {"type": "Image", "fields": {"sprite": "UI/NoSuchPicture"}}]})");
    // A missing sprite is only logged and the node is still built, whereas a missing controller
    // throws.
    EXPECT_TRUE(Prefab::Instantiate(withPicture));
    EXPECT_TRUE(log.HasError("names the missing asset \"UI/NoSuchPicture\""));
}
