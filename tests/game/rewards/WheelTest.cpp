// The disc's spin on the engine's manual clock: it always ends exactly on the sector's angle.
#include "game/rewards/Wheel.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Spins a Wheel on a runtime with a fixed frame time and checks where its disc stops, how far it
// turned and how fast. WheelTest covers frames from 1/60 to half a second, and WheelProfileTest
// follows the speed through one spin. Both give the wheel its disc as wheelContent before they
// call Rotate, then step the runtime until the end action runs.
struct Case {
    const char* name;
    float frameSeconds;
    int index;
    int turns;
    float startAngle;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class WheelTest : public ::testing::TestWithParam<Case> {};

TEST_P(WheelTest, EndsExactlyOnTheSectorWhateverTheFrameTimes) {
    const Case& c = GetParam();
    engine::Runtime rt;
    rt.SetManualDelta(c.frameSeconds);
    engine::Node* node = engine::Node::CreateWith<engine::RectTransform>("Wheel");
    engine::Node* disc = engine::Node::CreateWith<engine::RectTransform>("Disc", node);
    // The case that starts at 325 stands on sector 7, since 10 + 45 * 7 = 325.
    disc->GetTransform().SetLocalEulerAngles({0, 0, c.startAngle});
    auto* wheel = node->AddComponent<Wheel>();
    wheel->wheelContent = static_cast<engine::RectTransform*>(&disc->GetTransform());
    wheel->originRotate = 10;
    int ended = 0;
    float topSpeed = 0;
    wheel->Rotate(c.index, 8, c.turns, [&] { ++ended; });
    ASSERT_TRUE(rt.RunUntil(
        [&] {
            topSpeed = std::max(topSpeed, wheel->speed);
            return ended > 0;
        },
        120));
    // Three more frames would show a second call of the end action or a disc that moves on.
    rt.RunFrames(3);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(wheel->IsRotating());
    EXPECT_FLOAT_EQ(wheel->finalLocalAngele, 10 + 45.0f * c.index);
    EXPECT_NEAR(wheel->DiscAngle(), std::fmod(10 + 45.0f * c.index, 360.0f), 1e-3);
    EXPECT_NEAR(wheel->rotatedAngle, wheel->needRotateAngle, wheel->rotateSpeed * c.frameSeconds + 1)
        << "it overshoots the turn by at most one frame, then stands on the sector";
    // The way to the sector can take up to one turn off the full turns, so 8 turns promise at
    // least 7 * 360 = 2520 degrees.
    EXPECT_GE(wheel->needRotateAngle, c.turns * 360.0f - 360.0f);
    // Speed grows in whole frames, so it may pass cruising speed by one step: 400 * 0.5 = 200 at
    // half-second frames.
    EXPECT_LE(topSpeed, wheel->rotateSpeed + wheel->acceleratedSpeed * c.frameSeconds);
}

INSTANTIATE_TEST_SUITE_P(Spins, WheelTest,
                         ::testing::Values(Case{"Sector3SixtyFramesASecond", 1 / 60.0f, 3, 8, 0},
                                           Case{"Sector7SevenFramesASecond", 1 / 7.0f, 7, 9, 0},
                                           Case{"Sector0HalfSecondFrames", 0.5f, 0, 10, 0},
                                           Case{"FromWhereTheLastSpinEnded", 1 / 60.0f, 2, 8, 325}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WheelProfileTest, SpeedsUpCruisesAndSlowsDownWithTheDefaults) {
    engine::Runtime rt;
    rt.SetManualDelta(1 / 60.0f);
    engine::Node* node = engine::Node::CreateWith<engine::RectTransform>("Wheel");
    engine::Node* disc = engine::Node::CreateWith<engine::RectTransform>("Disc", node);
    auto* wheel = node->AddComponent<Wheel>();
    wheel->wheelContent = static_cast<engine::RectTransform*>(&disc->GetTransform());
    bool ended = false;
    wheel->Rotate(3, 8, 8, [&] { ended = true; });
    EXPECT_FLOAT_EQ(wheel->acceleratingAngle, 800) << "800 squared / 2 / 400: the turn that reaches cruising speed";
    // The disc turns towards smaller angles: 2880 - 135 = 2745 degrees back from 0 leave it at
    // 135, sector 3.
    EXPECT_FLOAT_EQ(wheel->needRotateAngle, 8 * 360 - 135);
    rt.RunFor(1.5); // speeding up at 400 degrees/s squared
    EXPECT_NEAR(wheel->speed, 600, 10);
    rt.RunFor(1.0); // past 800 degrees: cruising
    EXPECT_FLOAT_EQ(wheel->speed, 800);
    // Cruising starts after 2 s and 800 degrees; the last 800 of the 2745 begin at 1945, about 3.4
    // s in, so at 4 s the wheel has been slowing for over half a second.
    rt.RunFor(1.5); // within the last 800 degrees: slowing down
    EXPECT_LT(wheel->speed, 800);
    EXPECT_GT(wheel->speed, wheel->minSpeed);
    EXPECT_FALSE(ended);
    ASSERT_TRUE(rt.RunUntil([&] { return ended; }, 10));
    EXPECT_GE(wheel->speed, wheel->minSpeed);
    EXPECT_FLOAT_EQ(wheel->DiscAngle(), 135);
}

} // namespace
