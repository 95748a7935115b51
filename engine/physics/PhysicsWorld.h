// The physics world of one runtime, on Bullet. It is created on first use and registers its step at
// the runtime's fixed steps; it goes away with the runtime. One step:
//   1. colliders and bodies enabled since the last step join (or leave) their bodies;
//   2. nodes that code moved (Transform::HasChanged) hand their placement and scale to their bodies
//      and static colliders;
//   3. Bullet advances one step;
//   4. nodes of moving dynamic bodies take their bodies' placement;
//   5. trigger enter and exit are reported.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class btDiscreteDynamicsWorld;
class btCollisionObject;
class btCollisionShape;

namespace engine {

class Runtime;
class Collider;
class Rigidbody;

// What a Bullet collision object stands for.
struct PhysicsObjectInfo {
    Collider* collider = nullptr; // a static collider
    Rigidbody* body = nullptr;    // or a body
    uint32_t layerBits = 0;       // layers of its colliders
    uint32_t collideBits = 0;     // layers it collides with
};

class PhysicsWorld {
public:
    explicit PhysicsWorld(Runtime& runtime);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world of `runtime`, created (with its fixed-step hook) on first use.
    static PhysicsWorld& Of(Runtime& runtime);
    static PhysicsWorld& Current();

    void Step(float dt);

    Vector3 Gravity() const { return gravity_; }
    void SetGravity(Vector3 gravity);

    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                 QueryTriggerInteraction triggers);
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                                       QueryTriggerInteraction triggers);

    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    size_t BodyCount() const { return bodies_.size(); }
    size_t StaticColliderCount() const { return statics_.size(); }
    uint64_t StepCount() const { return stepCount_; }
    // The Bullet world itself (tools and benchmarks).
    btDiscreteDynamicsWorld& Bullet() { return *world_; }

private:
    friend class Collider;
    friend class Rigidbody;
    struct Impl;
    struct TriggerPair {
        Ref<Collider> a, b;
        uint64_t keyA = 0, keyB = 0;
        bool operator<(const TriggerPair& o) const { return keyA != o.keyA ? keyA < o.keyA : keyB < o.keyB; }
        bool operator==(const TriggerPair& o) const { return keyA == o.keyA && keyB == o.keyB; }
    };

    // Called by the components.
    void QueueCollider(Collider* collider);
    void AddBody(Rigidbody* body);
    void RemoveBody(Rigidbody* body);
    void AddStatic(Collider* collider);
    void RemoveStatic(Collider* collider);
    void Readd(btCollisionObject* object, bool isBody);
    uint32_t CollideBits(uint32_t layerBits) const;
    btCollisionShape* EmptyShape();

    void ResolvePending();
    void PushMovedNodes();
    void PullBodies();
    void ReportTriggers();
    void RefreshAllFilters();

    Runtime& runtime_;
    std::unique_ptr<Impl> impl_;
    btDiscreteDynamicsWorld* world_ = nullptr;
    Vector3 gravity_{0, -9.81f, 0};
    std::array<uint32_t, 32> collisionMatrix_;
    std::vector<Rigidbody*> bodies_;
    std::vector<Collider*> statics_;
    std::vector<Ref<Collider>> pending_;
    std::vector<TriggerPair> triggerPairs_;
    uint64_t stepCount_ = 0;
};

} // namespace engine
