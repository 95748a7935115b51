/*
 * Tests routines, coroutines that a component starts: when each kind of wait resumes, how a nested
 * routine hands control back, and what ends a routine early. Recorder supplies the coroutines,
 * which report through pointers to the test's own variables, so these must live as long as frames
 * are run. A test starts a routine, steps the runtime by frames or seconds and then compares logs,
 * counters and the number of live routines.
 */
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Records what its routines did, frame by frame.
class Recorder : public Component {
public:
    // Not owned. Update skips a null log, but EndOfFrameOnce needs it set.
    std::vector<std::string>* log = nullptr;
    void Update() override {
        if (log) log->push_back("update " + std::to_string(Time::FrameCount()));
    }

    Routine EndOfFrameOnce() {
        co_await EndOfFrame();
        log->push_back("end " + std::to_string(Time::FrameCount()));
    }
    Routine Wait(float seconds, bool real, bool* done) {
        if (real) co_await WaitForSecondsRealtime(seconds);
        else co_await WaitForSeconds(seconds);
        *done = true;
    }
    Routine Inner(std::vector<std::string>* out) {
        out->push_back("inner start");
        co_await NextFrame();
        out->push_back("inner end");
    }
    Routine Outer(std::vector<std::string>* out) {
        out->push_back("outer start");
        // Runs Inner at once up to its first wait, then keeps this routine suspended until Inner
        // has ended.
        co_await Inner(out);
        out->push_back("outer end");
    }
    // Never ends by itself. The first tick comes before the first wait, so it already counts
    // within StartRoutine.
    Routine Forever(int* ticks) {
        for (;;) {
            ++*ticks;
            co_await NextFrame();
        }
    }
    Routine Throws() {
        // The wait moves the throw out of StartRoutine and into a later frame, where the runtime
        // resumes the routine.
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
};

struct Fixture : ::testing::Test {
    Runtime rt;
    Node* node = Node::Create("Owner");
    Recorder* rec = node->AddComponent<Recorder>();
};

} // namespace

using RoutineTest = Fixture;

TEST_F(RoutineTest, ScaledWaitStandsStillAtTimeScaleZeroWhileRealWaitGoesOn) {
    bool scaledDone = false, realDone = false;
    rec->StartRoutine(rec->Wait(0.5f, false, &scaledDone));
    rec->StartRoutine(rec->Wait(0.5f, true, &realDone));
    Time::SetTimeScale(0);
    // A full second passes in real time, twice what the real wait needs, while scaled time stands
    // still.
    rt.RunFor(1.0);
    EXPECT_TRUE(realDone);
    EXPECT_FALSE(scaledDone);
    Time::SetTimeScale(1);
    rt.RunFor(0.6);
    EXPECT_TRUE(scaledDone);
}

TEST_F(RoutineTest, SecondsWaitEndsWhenItsTimeHasPassedNotBefore) {
    bool done = false;
    rec->StartRoutine(rec->Wait(0.25f, false, &done));
    // 0.2 s is short of the 0.25 s wait; the next 0.1 s goes past it.
    rt.RunFor(0.2);
    EXPECT_FALSE(done);
    rt.RunFor(0.1);
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, EndOfFrameRunsAfterTheFramesUpdates) {
    std::vector<std::string> log;
    rec->log = &log;
    rt.RunFrames(1); // Start runs; the recorder now updates
    log.clear();
    // Started between frames, it suspends at once and appends nothing until the coming frame, the
    // second, has run its Update.
    rec->StartRoutine(rec->EndOfFrameOnce());
    rt.RunFrames(1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "update 2");
    EXPECT_EQ(log[1], "end 2");
}

TEST_F(RoutineTest, NestedRoutineResumesItsCallerWhenItEnds) {
    std::vector<std::string> log;
    rec->StartRoutine(rec->Outer(&log));
    EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner start"}));
    // One frame is enough for both last entries: Inner's end resumes Outer in the same frame, not
    // in the next.
    rt.RunFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer end"}));
    EXPECT_EQ(rt.RoutineCount(), 0u);
}

TEST_F(RoutineTest, DestroyingTheOwnerEndsItsRoutines) {
    int ticks = 0;
    rec->StartRoutine(rec->Forever(&ticks));
    std::vector<std::string> nested;
    rec->StartRoutine(rec->Outer(&nested)); // suspended inside a nested frame
    rt.RunFrames(2);
    int before = ticks;
    Destroy(node);
    rt.RunFrames(3);
    EXPECT_EQ(rt.RoutineCount(), 0u);
    EXPECT_LE(ticks, before + 1); // the frame of the Destroy call may still tick once
}

TEST_F(RoutineTest, StopAllRoutinesAndDeactivationEndThem) {
    int a = 0, b = 0;
    rec->StartRoutine(rec->Forever(&a));
    rt.RunFrames(2);
    rec->StopAllRoutines();
    int atStop = a;
    rt.RunFrames(3);
    EXPECT_EQ(a, atStop);

    rec->StartRoutine(rec->Forever(&b));
    node->SetActive(false);
    // Read right after the node is hidden, so even one more tick in the following frames would
    // fail the test.
    int atHide = b;
    rt.RunFrames(3);
    EXPECT_EQ(b, atHide);
    EXPECT_EQ(rt.RoutineCount(), 0u);
    // An inactive node starts no routine.
    EXPECT_FALSE(rec->StartRoutine(rec->Forever(&b)));
}

TEST_F(RoutineTest, AnExceptionEndsOnlyThatRoutineAndNamesItsOwner) {
    LogCapture capture;
    int ticks = 0;
    rec->StartRoutine(rec->Forever(&ticks));
    rec->StartRoutine(rec->Throws());
    rt.RunFrames(3);
    EXPECT_TRUE(capture.HasError("Runtime::Resume(): exception in a routine of Owner (Recorder): boom"));
    EXPECT_EQ(rt.RoutineCount(), 1u);
    // The other routine ticks once when started and goes on in the frames after the exception.
    EXPECT_GE(ticks, 3);
}

TEST_F(RoutineTest, PredicateWaitsAreCheckedEachFrame) {
    int counter = 0;
    bool done = false;
    struct Waiter : Component {
        Routine Run(int* c, bool* d) {
            // The lambda copies the pointer, not the count, so each check reads the current value.
            co_await WaitUntil([c] { return *c >= 3; });
            *d = true;
        }
    };
    auto* w = node->AddComponent<Waiter>();
    w->StartRoutine(w->Run(&counter, &done));
    // The counter is 1 and then 2 when the frames check it, so the wait goes on. At 3 it ends
    // within that same frame.
    for (int i = 0; i < 2; ++i) {
        ++counter;
        rt.RunFrames(1);
    }
    EXPECT_FALSE(done);
    ++counter;
    rt.RunFrames(1);
    EXPECT_TRUE(done);
}
