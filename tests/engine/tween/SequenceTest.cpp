/*
 * Steps a Runtime by fixed frames and checks what sequences do with the tweens and callbacks put
 * into them: when the parts fire, where a later tween starts from, and how killing, looping or a
 * destroyed node affects them. A shared fixture supplies the runtime, one node and a log that
 * callbacks write to with a time stamp. A sequence is built first, moves only while frames run,
 * and takes no more parts once it has started.
 */
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/tween/Tweens.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

struct SequenceFixture : ::testing::Test {
    // Members are initialised in this order, so the runtime exists before the node is created, and
    // the node before its transform is taken.
    Runtime rt;
    Node* node = Node::Create("Item");
    Transform& tr = node->GetTransform();
    std::vector<std::string> log;
    void SetUp() override { rt.SetManualDelta(0.05f); }
    // Stamps the entry with the time in hundredths of a second, rounded, so 0.15 s reads "@15"
    // despite float error. The callback holds the fixture's this pointer and must not outlive it.
    std::function<void()> Note(std::string what) {
        return [this, what] {
            log.push_back(what + "@" + std::to_string(static_cast<int>(Time::TimeSinceStart() * 100 + 0.5)));
        };
    }
};

TEST_F(SequenceFixture, AppendJoinIntervalAndCallbacksKeepTheirTimes) {
    Node* other = Node::Create("Other");
    Sequence s = Tweens::NewSequence();
    s.AppendCallback(Note("begin"))
        .Append(Tweens::LocalMoveX(tr, 1, 0.2f).OnComplete(Note("x")))
        .Join(Tweens::Scale(other->GetTransform(), 2, 0.1f).OnComplete(Note("scale")))
        .AppendInterval(0.1f)
        .AppendCallback(Note("after interval"))
        .Append(Tweens::LocalMoveY(tr, 1, 0.2f).OnComplete(Note("y")))
        .InsertCallback(0.15f, Note("inserted"))
        .OnComplete(Note("done"));
    // 0.2 for x, 0.1 for the interval and 0.2 for y. The joined scale runs alongside x and adds
    // nothing.
    EXPECT_FLOAT_EQ(s.Duration(), 0.5f);
    rt.RunFor(0.6);
    // "begin" sits at time 0 but fires in the first frame, which ends at 0.05 s.
    EXPECT_EQ(log, (std::vector<std::string>{"begin@5", "scale@10", "inserted@15", "x@20", "after interval@30", "y@50",
                                             "done@50"}));
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 1);
    EXPECT_FLOAT_EQ(tr.LocalPosition().y, 1);
    EXPECT_FALSE(s.IsActive());
}

// The removal squeeze: out along x, then onto a place taken when the sequence was built.
TEST_F(SequenceFixture, LaterTweensStartFromWhereEarlierOnesEnded) {
    Node* middle = Node::Create("Middle");
    middle->GetTransform().SetPosition({2, 0, 0});
    tr.SetPosition({1, 0, 0});
    Vector3 goal = middle->GetTransform().Position();
    bool ended = false;
    Tweens::NewSequence()
        .Append(Tweens::LocalMoveX(tr, 0.7f, 0.1f).SetEase(Ease::Linear))
        .Append(Tweens::Move(tr, goal, 0.2f).SetEase(Ease::Linear))
        .AppendCallback([&] { ended = true; });
    // The goal was copied into a Vector3 above.
    middle->GetTransform().SetPosition({9, 9, 9}); // later moves of the middle item do not matter
    rt.RunFor(0.1);
    EXPECT_NEAR(tr.Position().x, 0.7f, 1e-4f);
    rt.RunFor(0.1);
    // Half of the second tween, from 0.7 to 2, gives 1.35. Had it taken its start when built, at x
    // 1, this would be 1.5.
    EXPECT_NEAR(tr.Position().x, 0.7f + (2 - 0.7f) * 0.5f, 1e-3f);
    EXPECT_FALSE(ended);
    rt.RunFor(0.1);
    EXPECT_FLOAT_EQ(tr.Position().x, 2);
    EXPECT_TRUE(ended);
}

TEST_F(SequenceFixture, PunchLikeScaleUpAndBack) {
    tr.SetLocalScale({1, 1, 1});
    Tweens::NewSequence().Append(Tweens::Scale(tr, {1.2f, 1.2f, 1}, 0.1f)).Append(Tweens::Scale(tr, {1, 1, 1}, 0.1f));
    rt.RunFor(0.1);
    EXPECT_NEAR(tr.LocalScale().x, 1.2f, 1e-5f);
    EXPECT_NEAR(tr.LocalScale().z, 1.0f, 1e-5f);
    rt.RunFor(0.1);
    EXPECT_NEAR(tr.LocalScale().x, 1.0f, 1e-5f);
}

TEST_F(SequenceFixture, KillWithOrWithoutCompleting) {
    // Puts the node back at the origin, so the second run does not start from where the first was
    // killed.
    auto build = [this] {
        tr.SetLocalPosition({});
        return Tweens::NewSequence()
            .Append(Tweens::LocalMoveX(tr, 1, 0.2f))
            .AppendCallback(Note("callback"))
            .Append(Tweens::LocalMoveY(tr, 1, 0.2f))
            .OnComplete(Note("done"));
    };
    Sequence a = build();
    rt.RunFor(0.1);
    a.Kill();
    rt.RunFor(0.5);
    // A plain kill fires neither the callback still ahead nor OnComplete, and x stays part way.
    EXPECT_TRUE(log.empty());
    EXPECT_LT(tr.LocalPosition().x, 1);
    EXPECT_FLOAT_EQ(tr.LocalPosition().y, 0);

    Sequence b = build();
    rt.RunFor(0.1);
    // Completing runs everything still ahead: the callback, the y tween that had not begun, and
    // OnComplete.
    b.Kill(true);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 1);
    EXPECT_FLOAT_EQ(tr.LocalPosition().y, 1);
}

TEST_F(SequenceFixture, SequenceWithATargetEndsQuietlyWithIt) {
    bool called = false;
    Tweens::NewSequence()
        .Append(Tweens::LocalMoveX(tr, 1, 0.2f))
        .AppendCallback([&] { called = true; })
        .SetTarget(node);
    rt.RunFor(0.1);
    EXPECT_TRUE(Tweens::IsTweening(node));
    // Destroyed half way through the move, so the callback at 0.2 s is still ahead.
    Destroy(node);
    rt.RunFor(0.5);
    EXPECT_FALSE(called);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Without a target the sequence carries on; its tweens of the destroyed node just stop.
TEST_F(SequenceFixture, TweensOfADestroyedNodeInsideASequenceAreSkipped) {
    Node* other = Node::Create("Other");
    bool called = false;
    Tweens::NewSequence()
        .Append(Tweens::LocalMoveX(tr, 1, 0.2f))
        .Append(Tweens::LocalMoveX(other->GetTransform(), 1, 0.2f))
        .AppendCallback([&] { called = true; });
    rt.RunFor(0.1);
    Destroy(node);
    rt.RunFor(0.5);
    EXPECT_TRUE(called);
    EXPECT_FLOAT_EQ(other->GetTransform().LocalPosition().x, 1);
}

TEST_F(SequenceFixture, LoopingSequenceRestartsItsTweens) {
    int calls = 0;
    Tweens::NewSequence()
        .Append(Tweens::LocalMoveX(tr, 1, 0.2f).SetEase(Ease::Linear))
        .AppendCallback([&] { ++calls; })
        .SetLoops(3);
    rt.RunFor(0.3);
    // 0.3 s is one full pass of 0.2 s plus half of the second, so x is 0.5 again and one callback
    // has fired.
    EXPECT_NEAR(tr.LocalPosition().x, 0.5f, 1e-3f);
    EXPECT_EQ(calls, 1);
    rt.RunFor(0.4);
    EXPECT_FLOAT_EQ(tr.LocalPosition().x, 1);
    EXPECT_EQ(calls, 3);
}

TEST_F(SequenceFixture, MisuseIsRefusedWithAReason) {
    // Hides the fixture's log of the same name within this test.
    LogCapture log;
    Tween t = Tweens::LocalMoveX(tr, 1, 0.2f);
    Sequence a = Tweens::NewSequence().Append(t);
    Sequence b = Tweens::NewSequence().Append(t);
    EXPECT_TRUE(
        log.HasError("Sequence::Append(): the tween is finished, is this sequence or belongs to another sequence"));
    rt.RunFrames(1);
    a.Append(Tweens::LocalMoveY(tr, 1, 0.2f));
    EXPECT_TRUE(log.HasError("Sequence::Append(): the sequence has already started"));
    EXPECT_FLOAT_EQ(a.Duration(), 0.2f);
}

} // namespace
