/*
 * Small operations on transforms and animators that keep no state of their own. The one-component
 * setters read the whole vector, replace one part and write it back, because the transform is set
 * through whole vectors. The relative moves are built on the local setters, and the template
 * lookups in the header rest on FindChildRecursive.
 */
#include "game/foundation/ExtensionsScene.h"

#include <cmath>

namespace Extensions {
using engine::Transform;
using engine::Vector3;

// The parent must change before the reset, so that the zeroed local placement is relative to the
// new parent.
void ResetParent(Transform& child, Transform* parent, bool normalize) {
    child.SetParent(parent, !normalize);
    if (normalize) child.ResetLocalPlacement();
}

void SetX(Transform& t, float x) { Vector3 p = t.Position(); p.x = x; t.SetPosition(p); }
void SetY(Transform& t, float y) { Vector3 p = t.Position(); p.y = y; t.SetPosition(p); }
void SetZ(Transform& t, float z) { Vector3 p = t.Position(); p.z = z; t.SetPosition(p); }
void SetLocalX(Transform& t, float x) { Vector3 p = t.LocalPosition(); p.x = x; t.SetLocalPosition(p); }
void SetLocalY(Transform& t, float y) { Vector3 p = t.LocalPosition(); p.y = y; t.SetLocalPosition(p); }
void SetLocalZ(Transform& t, float z) { Vector3 p = t.LocalPosition(); p.z = z; t.SetLocalPosition(p); }
void SetLocalScaleX(Transform& t, float x) { Vector3 s = t.LocalScale(); s.x = x; t.SetLocalScale(s); }
void SetLocalScaleY(Transform& t, float y) { Vector3 s = t.LocalScale(); s.y = y; t.SetLocalScale(s); }
void SetLocalScaleZ(Transform& t, float z) { Vector3 s = t.LocalScale(); s.z = z; t.SetLocalScale(s); }
void SetLocalEulerAngleX(Transform& t, float x) { Vector3 e = t.LocalEulerAngles(); e.x = x; t.SetLocalEulerAngles(e); }
void SetLocalEulerAngleY(Transform& t, float y) { Vector3 e = t.LocalEulerAngles(); e.y = y; t.SetLocalEulerAngles(e); }
void SetLocalEulerAngleZ(Transform& t, float z) { Vector3 e = t.LocalEulerAngles(); e.z = z; t.SetLocalEulerAngles(e); }
// The step is added in the parent's space: local x 3 moved by -5 ends at -2, with y and z
// untouched.
void MoveLocalX(Transform& t, float dx) { SetLocalX(t, t.LocalPosition().x + dx); }
void MoveLocalY(Transform& t, float dy) { SetLocalY(t, t.LocalPosition().y + dy); }
void MoveLocalZ(Transform& t, float dz) { SetLocalZ(t, t.LocalPosition().z + dz); }

void SetPosition2D(Transform& t, engine::Vector2 p) {
    Vector3 w = t.Position();
    t.SetPosition({p.x, p.y, w.z});
}

// The -90 makes the node's up axis, not its right axis, face the target when angle is 0: a target
// straight above gives 90 - 90 = 0, one to the right gives -90. World x and y rotation are reset
// to 0. A target at the node's own position counts as direction 0.
void LookAt2D(Transform& t, Vector3 target, float angle) {
    Vector3 d = target - t.Position();
    float deg = std::atan2(d.y, d.x) * engine::Mathf::Rad2Deg + angle - 90.0f;
    t.SetEulerAngles({0, 0, deg});
}

bool HasParameter(const engine::Animator& controller, std::string_view name, engine::AnimatorControllerParameterType type) {
    return controller.HasParameter(name, type);
}

float GetCurAnimationClipLength(const engine::Animator& controller) {
    return controller.GetCurrentAnimatorStateInfo(0).length;
}

Transform* FindChildRecursive(const Transform& parent, std::string_view name) {
    // All direct children are compared before any descent, so a direct child wins over a deeper
    // node of the same name under an earlier sibling. The parent itself is not tested.
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        Transform* c = parent.GetChild(i);
        if (c->GetNode().Name() == name) return c;
    }
    // From here the search finishes one child's whole subtree before the next, so a deep match
    // under the first child beats a shallower one under the second.
    for (size_t i = 0; i < parent.ChildCount(); ++i)
        if (Transform* found = FindChildRecursive(*parent.GetChild(i), name)) return found;
    return nullptr;
}

} // namespace Extensions
