// Camera, light, mesh and sprite renderers: plain scene data the renderers read (no GL here).
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"

#include <cmath>

namespace engine {

// ---- Camera --------------------------------------------------------------------------------

Camera* Camera::Main() {
    if (!Runtime::HasCurrent())
        return nullptr;
    // Only the node this lookup returns is considered. If its camera is missing, disabled or
    // inactive the result is null, and no other tagged node is tried.
    Node* node = Runtime::Current().FindNodeWithTag("MainCamera");
    if (!node)
        return nullptr;
    Camera* cam = node->GetComponent<Camera>();
    return cam && cam->IsActiveAndEnabled() ? cam : nullptr;
}

// True means the layer is drawn: a cullingMask of 0x5 gives true for layers 0 and 2 and false for
// layer 1.
bool Camera::CullsLayer(int layer) const {
    // The mask has 32 bits, and shifting by a negative count or by 32 or more is undefined, so
    // such layers count as not drawn.
    if (layer < 0 || layer > 31)
        return false;
    return (cullingMask >> layer) & 1u;
}

float Camera::PixelWidth() const {
    // The floor of one pixel keeps Aspect() and ScreenToNdc() from dividing by zero when the
    // screen or `rect` has no size.
    return std::max(1.0f, rect.width * static_cast<float>(Screen::Width()));
}
float Camera::PixelHeight() const {
    return std::max(1.0f, rect.height * static_cast<float>(Screen::Height()));
}
float Camera::Aspect() const {
    return PixelWidth() / PixelHeight();
}

Matrix4x4 Camera::ViewMatrix() const {
    const Transform& t = GetTransform();
    // The view is the inverse of the camera's pose. Scale is fixed at one so that a scaled node
    // does not shrink or stretch the scene.
    Matrix4x4 view = Matrix4x4::TRS(t.Position(), t.Rotation(), Vector3::One()).Inverse();
    // The engine's forward is +z; GL's eye space looks along -z.
    for (int c = 0; c < 4; ++c)
        view(2, c) = -view(2, c);
    return view;
}

Matrix4x4 Camera::ProjectionMatrix() const {
    float aspect = Aspect();
    if (orthographic) {
        // orthographicSize is the half height and the width follows the aspect: size 5 on a
        // 540x960 viewport (aspect 0.5625) spans -2.8125 to 2.8125 across.
        float h = orthographicSize, w = h * aspect;
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect, nearClipPlane, farClipPlane);
}

// Maps the camera's viewport to -1..1 on both axes, after taking off the viewport's own offset.
// With a full `rect` on a 540 pixel wide screen, x = 0, 270 and 540 give -1, 0 and 1. Pixels
// outside the viewport are not clamped.
static Vector2 ScreenToNdc(const Camera& cam, Vector3 screen) {
    float vx = cam.rect.x * static_cast<float>(Screen::Width());
    float vy = cam.rect.y * static_cast<float>(Screen::Height());
    return {(screen.x - vx) / cam.PixelWidth() * 2.0f - 1.0f, (screen.y - vy) / cam.PixelHeight() * 2.0f - 1.0f};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
    const Transform& t = GetTransform();
    Vector3 right = t.Right(), up = t.Up(), forward = t.Forward();
    Vector2 ndc = ScreenToNdc(*this, screen);
    if (orthographic) {
        // Orthographic rays are all parallel to forward; the pixel only shifts the origin, which
        // lies on the near plane.
        Vector3 origin = t.Position() + right * (ndc.x * orthographicSize * Aspect()) +
                         up * (ndc.y * orthographicSize) + forward * nearClipPlane;
        return Ray(origin, forward);
    }
    float tanHalf = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
    Vector3 dir = (forward + right * (ndc.x * tanHalf * Aspect()) + up * (ndc.y * tanHalf)).Normalized();
    // `dir` has unit length, so this is the cosine of its angle to forward. Dividing by it puts
    // the origin on the flat near plane instead of on a sphere around the camera.
    float along = Vector3::Dot(dir, forward);
    return Ray(t.Position() + dir * (nearClipPlane / along), dir);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    const Transform& t = GetTransform();
    Vector3 forward = t.Forward();
    if (orthographic) {
        Ray r = ScreenPointToRay(screen);
        // The ray already starts nearClipPlane in front of the camera, so that part is taken off
        // to make screen.z count from the camera itself.
        return r.origin + forward * (screen.z - nearClipPlane);
    }
    Ray r = ScreenPointToRay(screen);
    float along = Vector3::Dot(r.direction, forward);
    // screen.z is depth along forward, not length along the ray: at depth 4 with `along` 0.8, the
    // point is 5 units down the ray.
    return t.Position() + r.direction * (screen.z / along);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 eye = ViewMatrix().MultiplyPoint(world);
    Vector3 ndc = ProjectionMatrix().MultiplyPoint(eye);
    // Eye space looks along -z, so the sign is flipped to give a positive distance in front of the
    // camera and a negative one behind it.
    return {(ndc.x + 1.0f) * 0.5f, (ndc.y + 1.0f) * 0.5f, -eye.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    return {rect.x * static_cast<float>(Screen::Width()) + v.x * PixelWidth(),
            rect.y * static_cast<float>(Screen::Height()) + v.y * PixelHeight(), v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    // Adds the viewport offset that ScreenToNdc() later removes, so this undoes
    // WorldToViewportPoint() through the same path as screen points.
    Vector3 screen{rect.x * static_cast<float>(Screen::Width()) + viewport.x * PixelWidth(),
                   rect.y * static_cast<float>(Screen::Height()) + viewport.y * PixelHeight(), viewport.z};
    return ScreenToWorldPoint(screen);
}

// ---- Light ---------------------------------------------------------------------------------

Vector3 Light::Direction() const {
    return GetTransform().Forward().Normalized();
}

Vector3 Light::ShadowDirection() const {
    // The threshold is on the squared length, so a vector no longer than about 0.0001 counts as
    // unset and the light's own direction is used.
    return shadowDirection.SqrMagnitude() > 1e-8f ? shadowDirection.Normalized() : Direction();
}

// ---- renderers -----------------------------------------------------------------------------

Material& MeshRenderer::GetMaterial() {
    // Fills an empty first slot on demand and keeps the new material there, so later calls return
    // the same one. A material already in the slot may be shared, and changes made through the
    // reference then show for its other holders.
    if (materials.empty() || !materials[0]) {
        if (materials.empty())
            materials.push_back(nullptr);
        materials[0] = std::make_shared<Material>("Standard");
    }
    return *materials[0];
}

void MeshRenderer::SetFloatOnAll(std::string_view name, float value) {
    for (auto& m : materials)
        if (m)
            m->SetFloat(name, value);
}

Vector2 SpriteRenderer::LocalSize() const {
    if (!sprite)
        return {};
    // Pixels to local units, before the node's scale: 200 pixels at 100 per unit is 2 units.
    return sprite->Size() / sprite->PixelsPerUnit();
}

// ---- prefab registration -------------------------------------------------------------------

TRAYFALL_COMPONENT(Camera) {
    // The strings are the keys used in prefab data, so renaming one breaks prefabs that use it.
    // `rect` is read by the FieldTraits in AssetFields.h as an array of x, y, width, height.
    type.Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("depth", &Camera::depth)
        .Field("rect", &Camera::rect);
}

TRAYFALL_COMPONENT(Light) {
    type.Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("shadowDirection", &Light::shadowDirection)
        .Field("shadowSoftness", &Light::shadowSoftness);
}

TRAYFALL_COMPONENT(MeshRenderer) {
    type.Field("mesh", &MeshRenderer::mesh)
        .Field("materials", &MeshRenderer::materials)
        .Field("castShadows", &MeshRenderer::castShadows)
        .Field("receiveShadows", &MeshRenderer::receiveShadows);
}

TRAYFALL_COMPONENT(SpriteRenderer) {
    type.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Field("sortingOrder", &SpriteRenderer::sortingOrder)
        .Field("receiveShadows", &SpriteRenderer::receiveShadows);
}

} // namespace engine
