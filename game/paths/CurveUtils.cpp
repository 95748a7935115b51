/*
 * Evaluates a quadratic Bezier curve from its polynomial weights; the sampler calls the
 * single-point method once per step.
 */
#include "game/paths/CurveUtils.h"

engine::Vector3 CurveUtils::GetBezierPoint(engine::Vector3 start, engine::Vector3 center, engine::Vector3 end,
                                           float t) {
    float u = 1 - t;
    return start * (u * u) + center * (2 * t * u) + end * (t * t);
}

std::vector<engine::Vector3> CurveUtils::GetBezierPoints(engine::Vector3 start, engine::Vector3 center,
                                                         engine::Vector3 end, int pointCount) {
    std::vector<engine::Vector3> points;
    // A zero or negative count gives an empty list, and reserve() never sees a negative number
    // turned into a huge size.
    if (pointCount <= 0)
        return points;
    points.reserve(static_cast<size_t>(pointCount));
    for (int i = 0; i < pointCount; ++i)
        points.push_back(GetBezierPoint(start, center, end, static_cast<float>(i) / static_cast<float>(pointCount)));
    return points;
}
