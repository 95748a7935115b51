// Scene-node helpers of Extensions: re-parenting, one-component setters, 2D look-at and searches.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"

#include <string_view>

namespace Extensions {

// Re-parents `child` under `parent` (scene root when null). With `normalize` the child keeps no
// world placement: local position (a rectangle's anchored position) zero, scale one, rotation zero.
void ResetParent(engine::Transform& child, engine::Transform* parent, bool normalize);

void SetX(engine::Transform& t, float x);
void SetY(engine::Transform& t, float y);
void SetZ(engine::Transform& t, float z);
void SetLocalX(engine::Transform& t, float x);
void SetLocalY(engine::Transform& t, float y);
void SetLocalZ(engine::Transform& t, float z);
void SetLocalScaleX(engine::Transform& t, float x);
void SetLocalScaleY(engine::Transform& t, float y);
void SetLocalScaleZ(engine::Transform& t, float z);
void SetLocalEulerAngleX(engine::Transform& t, float x);
void SetLocalEulerAngleY(engine::Transform& t, float y);
void SetLocalEulerAngleZ(engine::Transform& t, float z);
void MoveLocalX(engine::Transform& t, float dx);
void MoveLocalY(engine::Transform& t, float dy);
void MoveLocalZ(engine::Transform& t, float dz);
// World x and y replaced, z kept.
void SetPosition2D(engine::Transform& t, engine::Vector2 p);

// Turns about z only, to atan2(dy, dx) in degrees + angle - 90.
void LookAt2D(engine::Transform& t, engine::Vector3 target, float angle);

// Whether the animation controller declares a parameter of that name and type (windows check it
// before setting a trigger).
bool HasParameter(const engine::Animator& controller, std::string_view name, engine::AnimatorControllerParameterType type);
// Length in seconds of the state now playing on layer 0.
float GetCurAnimationClipLength(const engine::Animator& controller);

// A direct child of that name; else the same search in each child in turn (first found wins).
engine::Transform* FindChildRecursive(const engine::Transform& parent, std::string_view name);

template <class T> T* FindComponentRecursive(const engine::Transform& parent, std::string_view name) {
    engine::Transform* t = FindChildRecursive(parent, name);
    return t ? t->GetNode().GetComponent<T>() : nullptr;
}

// The component T of the named descendant (searched as above), or of the node itself when the
// name is empty.
template <class T> T* GetComponentInChildren(const engine::Transform& parent, std::string_view name) {
    if (name.empty()) return parent.GetNode().GetComponentInChildren<T>(true);
    return FindComponentRecursive<T>(parent, name);
}

template <class T> T* GetOrAddComponent(engine::Node& node) {
    if (T* c = node.GetComponent<T>()) return c;
    return node.AddComponent<T>();
}

// Removes the named child's components of type T, then adds one; none when the child is absent.
template <class T> T* AddSingleComponentToChild(const engine::Transform& parent, std::string_view name) {
    engine::Transform* t = FindChildRecursive(parent, name);
    if (!t) return nullptr;
    for (T* old : t->GetNode().GetComponents<T>()) t->GetNode().RemoveComponent(old);
    return t->GetNode().AddComponent<T>();
}

} // namespace Extensions
