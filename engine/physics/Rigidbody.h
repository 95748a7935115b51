// A body moved by the physics world. Its colliders are the colliders on its node and on descendants
// that have no body of their own. Code that moves the node moves the body at the next physics step;
// after each step the node takes the body's placement. Values set while the node is inactive (a
// velocity given to a hidden item) apply when it becomes active.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <memory>
#include <vector>

class btRigidBody;
class btCompoundShape;

namespace engine {

class Collider;
class PhysicsWorld;
struct PhysicsObjectInfo;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
// Continuous detection sweeps fast bodies between steps so that they cannot pass through walls.
enum class CollisionDetectionMode { Discrete, Continuous };

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float Mass() const { return mass_; }
    void SetMass(float mass);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    // A kinematic body is moved only by code (its node) and pushes dynamic bodies.
    bool IsKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool kinematic);
    CollisionDetectionMode DetectionMode() const { return detection_; }
    void SetDetectionMode(CollisionDetectionMode mode);
    bool FreezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool freeze);

    // World-space velocity in units per second.
    Vector3 Velocity() const;
    void SetVelocity(Vector3 velocity);
    // World-space angular velocity in radians per second.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(Vector3 velocity);
    // Fractions of the linear and angular velocity lost per second (0 keeps it).
    float Drag() const { return drag_; }
    void SetDrag(float drag);
    float AngularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    // The body's placement as of the last step (or as last taken from its node).
    Vector3 Position() const;
    Quaternion Rotation() const;

    const std::vector<Collider*>& Colliders() const { return colliders_; }
    bool InWorld() const { return inWorld_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class Collider;
    btRigidBody& Body() const;
    void ApplyMassProperties();
    void ApplyGravity();
    void ApplyDetectionMode();
    void UpdateResponse();
    void RebuildShape();
    bool RefreshColliderPlacement();
    void Attach(Collider* collider);
    void Detach(Collider* collider);

    float mass_ = 1.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool freezeRotation_ = false;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    CollisionDetectionMode detection_ = CollisionDetectionMode::Continuous;

    mutable std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCompoundShape> compound_;
    std::unique_ptr<PhysicsObjectInfo> info_;
    std::vector<Collider*> colliders_;
    bool compoundInUse_ = false;
    bool inWorld_ = false;
    PhysicsWorld* world_ = nullptr;
};

} // namespace engine
