// Conversions between the engine's math types and Bullet's (single precision).
#pragma once

#include "engine/core/Math.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

namespace engine::detail {

inline btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
// The rotation is normalized before conversion, so a quaternion that has drifted from unit length
// through repeated products reaches Bullet as a pure rotation. Scale has no place in this
// transform; colliders put it into their shapes instead.
inline btTransform MakeTransform(Quaternion rotation, Vector3 position) {
    return btTransform(ToBt(rotation.Normalized()), ToBt(position));
}

} // namespace engine::detail
