// Where the path classes draw their authoring aids (points, lines, control points). Nothing is
// attached by default, and then nothing is drawn; a renderer with debug lines attaches a sink and
// calls Utils::DrawGizmos() from its debug pass.
#pragma once

#include "engine/core/Math.h"

namespace PathMaker {

class PathDebugDraw {
public:
    virtual ~PathDebugDraw() = default;
    virtual void DrawLine(engine::Vector3 from, engine::Vector3 to, engine::Color color) = 0;
    virtual void DrawWireSphere(engine::Vector3 center, float radius, engine::Color color) = 0;
    virtual void DrawWireCube(engine::Vector3 center, engine::Vector3 size, engine::Color color) = 0;

    // The attached sink, or none. The caller keeps the sink alive while it is attached.
    static PathDebugDraw* Current() { return current; }
    static void Attach(PathDebugDraw* sink) { current = sink; }

private:
    static inline PathDebugDraw* current = nullptr;
};

} // namespace PathMaker
