// The physics facade as game code reads it: gravity, ray casts by layer mask, the layer collision
// matrix, and the trigger notifications that components receive. Everything acts on the physics
// world of the current runtime, which steps at the runtime's fixed steps (0.02 s of scaled time).
#pragma once

#include "engine/core/Math.h"
#include "engine/physics/LayerMask.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace engine {

class Collider;
class Node;
class Rigidbody;
class PhysicsWorld;

// Whether ray casts see triggers.
enum class QueryTriggerInteraction { Collide, Ignore };

struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr; // the collider's body, if it has one
    Node* node = nullptr;           // the collider's node
    Vector3 point{};
    Vector3 normal{};
    float distance = 0;
};

// Components on a collider's node (and on its body's node) that implement this hear when another
// collider starts or stops overlapping, as long as one of the two is a trigger. Reported after the
// physics step in which it happened. Colliders that are destroyed or disabled leave silently.
class ITriggerListener {
public:
    virtual ~ITriggerListener() = default;
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
};

class Physics {
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static Vector3 Gravity();
    // Applies to every body with gravity on, now and later.
    static void SetGravity(Vector3 gravity);

    // The closest collider along the ray on a layer of `layerMask`; `direction` need not be unit.
    // A ray that starts inside a collider does not hit that collider.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Infinity,
                        uint32_t layerMask = LayerMask::Everything,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    // Every collider along the ray, nearest first.
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Infinity,
                                              uint32_t layerMask = LayerMask::Everything,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);

    // Layer collision matrix (symmetric; every pair collides by default).
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);

    static PhysicsWorld& World();
};

} // namespace engine
