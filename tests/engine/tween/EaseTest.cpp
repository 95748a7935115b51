/*
 * Checks the easing curves as plain functions from time to value, with no running engine. One list
 * of curves feeds the checks that hold for every listed curve: fixed ends, clamping outside 0 to
 * 1, and a name that parses back to the same curve. A table then pins single points, and a
 * sampling test looks at how far some curves leave the 0 to 1 range.
 */
#include "engine/tween/Ease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

// Kept by hand: a curve missing here is skipped by the shared checks without a failure.
constexpr Ease All[] = {
    Ease::Linear,      Ease::InSine,    Ease::OutSine,    Ease::InOutSine,    Ease::InQuad,   Ease::OutQuad,
    Ease::InOutQuad,   Ease::InCubic,   Ease::OutCubic,   Ease::InOutCubic,   Ease::InQuart,  Ease::OutQuart,
    Ease::InOutQuart,  Ease::InQuint,   Ease::OutQuint,   Ease::InOutQuint,   Ease::InExpo,   Ease::OutExpo,
    Ease::InOutExpo,   Ease::InCirc,    Ease::OutCirc,    Ease::InOutCirc,    Ease::InBack,   Ease::OutBack,
    Ease::InOutBack,   Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, Ease::InBounce, Ease::OutBounce,
    Ease::InOutBounce,
};

TEST(Ease, EveryCurveRunsFromZeroToOneAndHasAName) {
    for (Ease e : All) {
        SCOPED_TRACE(EaseName(e));
        EXPECT_FLOAT_EQ(Evaluate(e, 0), 0);
        EXPECT_FLOAT_EQ(Evaluate(e, 1), 1);
        EXPECT_FLOAT_EQ(Evaluate(e, -0.5f), 0);
        EXPECT_FLOAT_EQ(Evaluate(e, 1.5f), 1);
        // Starts as Linear, so for Linear itself only the ASSERT below shows that parsing worked.
        Ease parsed = Ease::Linear;
        ASSERT_TRUE(ParseEase(EaseName(e), parsed));
        EXPECT_EQ(parsed, e);
        // Close to the ends, every curve is close to its end values (no jumps).
        EXPECT_NEAR(Evaluate(e, 1e-4f), 0, 0.02f);
        EXPECT_NEAR(Evaluate(e, 1 - 1e-4f), 1, 0.02f);
    }
    Ease out = Ease::Linear;
    EXPECT_FALSE(ParseEase("Wobbly", out));
    EXPECT_FALSE(ParseEase(nullptr, out));
}

struct Point {
    Ease ease;
    float t, value;
};

TEST(Ease, CurvesHaveTheirShapes) {
    // Values follow from the formulas: InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125, and InExpo at
    // 0.5 is 2^-5 = 0.03125.
    const Point points[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InSine, 0.5f, 1 - std::cos(0.25f * 3.14159265f)},
        {Ease::OutSine, 0.5f, std::sin(0.25f * 3.14159265f)},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutBounce, 1 / 2.75f, 1.0f},
        {Ease::InOutCubic, 0.5f, 0.5f},
    };
    for (auto& p : points) {
        SCOPED_TRACE(std::string(EaseName(p.ease)) + " at " + std::to_string(p.t));
        EXPECT_NEAR(Evaluate(p.ease, p.t), p.value, 1e-4f);
    }
}

TEST(Ease, BackAndElasticOvershoot) {
    // Samples 101 points with both ends included; the start value of -10 lies below the curves, so
    // the first sample replaces it.
    auto peak = [](Ease e) {
        float m = -10;
        for (int i = 0; i <= 100; ++i)
            m = std::max(m, Evaluate(e, i / 100.0f));
        return m;
    };
    auto low = [](Ease e) {
        float m = 10;
        for (int i = 0; i <= 100; ++i)
            m = std::min(m, Evaluate(e, i / 100.0f));
        return m;
    };
    EXPECT_GT(peak(Ease::OutBack), 1.05f);
    EXPECT_LT(low(Ease::InBack), -0.05f);
    EXPECT_GT(peak(Ease::OutElastic), 1.1f);
    EXPECT_LE(peak(Ease::OutQuad), 1.0f);
    EXPECT_GE(low(Ease::OutQuad), 0.0f);
}

} // namespace
