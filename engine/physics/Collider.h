// Collision shapes on nodes. A collider under a Rigidbody (on its node or an ancestor) is part of that
// body; any other collider is static and follows its node when code moves it. The node's scale
// scales the shape. A trigger reports overlaps (ITriggerListener) instead of pushing things away; a
// body passes through things while all of its colliders are triggers.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include <memory>
#include <vector>

class btCollisionShape;
class btCollisionObject;

namespace engine {

class Rigidbody;
class PhysicsWorld;
struct PhysicsObjectInfo;

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool IsTrigger() const { return isTrigger_; }
    // Takes effect at once, also while overlapping (no enter or exit is reported for the switch).
    void SetIsTrigger(bool trigger);
    // Offset of the shape from the node's origin, in the node's local space.
    Vector3 Center() const { return center_; }
    void SetCenter(Vector3 center);
    float Friction() const { return friction_; }
    void SetFriction(float friction);
    float Bounciness() const { return bounciness_; }
    void SetBounciness(float bounciness);
    // Resistance to rolling and to spinning on a contact, as a lever arm in units: a contact holds
    // back a torque of up to this much times its normal force. Without it a rounded hull (a crayon,
    // a salt shaker) rolls on for ever, gaining speed from the solver's corrections.
    float RollingFriction() const { return rollingFriction_; }
    void SetRollingFriction(float rollingFriction);

    // The body this collider is part of, or nullptr for a static collider (or one not in a world).
    Rigidbody* AttachedRigidbody() const { return body_; }
    // True while the collider takes part in a physics world.
    bool InWorld() const { return body_ != nullptr || staticObject_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    // The shape at scale 1.
    virtual std::unique_ptr<btCollisionShape> BuildShape() const = 0;
    // Scales the shape built by BuildShape to the node's scale.
    virtual void ApplyScale(btCollisionShape& shape, Vector3 scale) const;
    // Call when a parameter of the shape changed.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    btCollisionShape* Shape();
    // Applies the node's scale to the shape; true when it changed.
    bool RefreshScale(Vector3 scale);
    void RemoveFromWorld();

    bool isTrigger_ = false;
    Vector3 center_{};
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    float rollingFriction_ = 0.015f;

    PhysicsWorld* world_ = nullptr;
    Rigidbody* body_ = nullptr;
    std::unique_ptr<btCollisionShape> shape_;
    Vector3 shapeScale_{1, 1, 1};
    std::unique_ptr<btCollisionObject> staticObject_;
    std::unique_ptr<PhysicsObjectInfo> info_;
    int staticLayer_ = -1;
};

// A box of `Size` (full edge lengths), centred on `Center`.
class BoxCollider final : public Collider {
public:
    Vector3 Size() const { return size_; }
    void SetSize(Vector3 size);

protected:
    std::unique_ptr<btCollisionShape> BuildShape() const override;
    void ApplyScale(btCollisionShape& shape, Vector3 scale) const override;

private:
    Vector3 size_{1, 1, 1};
};

// A sphere; the largest axis of the node's scale scales the radius.
class SphereCollider final : public Collider {
public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);

protected:
    std::unique_ptr<btCollisionShape> BuildShape() const override;
    void ApplyScale(btCollisionShape& shape, Vector3 scale) const override;

private:
    float radius_ = 0.5f;
};

// A capsule along one local axis (0 x, 1 y, 2 z); `Height` is the full length, caps included.
class CapsuleCollider final : public Collider {
public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    float Height() const { return height_; }
    void SetHeight(float height);
    int Direction() const { return direction_; }
    void SetDirection(int axis);

protected:
    std::unique_ptr<btCollisionShape> BuildShape() const override;
    void ApplyScale(btCollisionShape& shape, Vector3 scale) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// The convex hull of a cloud of points in the node's local space, typically a model's vertices.
// Large clouds are reduced to a hull of at most a few dozen vertices, which keeps contacts cheap.
class ConvexHullCollider final : public Collider {
public:
    void SetPoints(const std::vector<Vector3>& points);
    const std::vector<Vector3>& Points() const { return points_; }
    // Vertices of the hull actually used for collisions (local space, scale 1).
    std::vector<Vector3> HullVertices() const;

protected:
    std::unique_ptr<btCollisionShape> BuildShape() const override;

private:
    std::vector<Vector3> points_;
};

} // namespace engine
