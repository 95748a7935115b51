// Quadratic Bezier curves: one point, or evenly spaced samples.
#pragma once

#include "engine/core/Math.h"

#include <vector>

class CurveUtils {
public:
    // (1 - t)^2 start + 2t(1 - t) center + t^2 end.
    static engine::Vector3 GetBezierPoint(engine::Vector3 start, engine::Vector3 center, engine::Vector3 end, float t);
    // pointCount points at t = i / pointCount, i = 0 ... pointCount - 1: from start to one step short of end.
    static std::vector<engine::Vector3> GetBezierPoints(engine::Vector3 start, engine::Vector3 center,
                                                        engine::Vector3 end, int pointCount);
};
