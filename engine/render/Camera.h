// A view onto the scene. The game's camera is orthographic and looks down on the x-z plane: its
// node is turned 90 degrees about x, so the screen's right is +x and the screen's up is +z.
// Screen points are in pixels with the origin at the bottom-left corner, as the pointer reports them.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Ray.h"
#include "engine/render/Rect.h"

#include <cstdint>

namespace engine {

enum class CameraClearFlags { SolidColor, Depth, Nothing };

class Camera : public Component {
public:
    bool orthographic = true;
    float orthographicSize = 5.0f; // half the view's height in world units
    float fieldOfView = 60.0f;     // vertical, degrees (perspective only)
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    uint32_t cullingMask = 0xffffffffu; // bit n draws nodes of layer n
    float depth = 0;                    // cameras draw in increasing depth
    Rect rect{0, 0, 1, 1};              // viewport, normalised

    // The first active, enabled camera on a node tagged "MainCamera" in the current runtime.
    static Camera* Main();

    bool CullsLayer(int layer) const;
    // Viewport size in pixels, from the screen's size and `rect`.
    float PixelWidth() const;
    float PixelHeight() const;
    float Aspect() const;

    // World to eye (eye space looks along -z, as GL expects) and eye to clip.
    Matrix4x4 ViewMatrix() const;
    Matrix4x4 ProjectionMatrix() const;
    Matrix4x4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }

    // Screen pixel (z ignored) to a ray into the scene along the view.
    Ray ScreenPointToRay(Vector3 screen) const;
    // Screen pixel and z = distance in front of the camera, to a world point.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // World point to screen pixel, z = distance in front of the camera.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
};

} // namespace engine
