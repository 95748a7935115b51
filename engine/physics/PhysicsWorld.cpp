/*
 * Runs one Bullet world per runtime and carries state between it and the node tree. A fixed step
 * lets queued colliders join a body or become static objects, pushes node changes into Bullet,
 * simulates, copies poses back and then reports trigger changes. Ray casts do the first two of
 * these as well, so they need not wait for a step. Layer rules are bit masks in each object's
 * PhysicsObjectInfo, which also leads from a Bullet object back to its collider or body. The
 * Physics functions at the end forward to the current runtime's world.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace engine {
using detail::FromBt;
using detail::MakeTransform;
using detail::ToBt;

namespace {
// One world per runtime. The world is owned by its fixed-step hook, so it goes away with the
// runtime's hooks, after the runtime has torn its scene down.
std::vector<std::pair<Runtime*, PhysicsWorld*>>& Registry() {
    // Holds plain pointers: a world's constructor adds its entry and its destructor removes it.
    static std::vector<std::pair<Runtime*, PhysicsWorld*>> registry;
    return registry;
}

const PhysicsObjectInfo* InfoOf(const btCollisionObject* o) {
    return o ? static_cast<const PhysicsObjectInfo*>(o->getUserPointer()) : nullptr;
}

// The collider a hit on `o` stands for; `part` is the child index within a compound shape, or -1.
Collider* ColliderOf(const btCollisionObject* o, int part) {
    // A static object's record names its collider directly, while a body's record leads to a list
    // from which `part` picks.
    const PhysicsObjectInfo* info = InfoOf(o);
    if (!info)
        return nullptr;
    if (info->collider)
        return info->collider;
    if (!info->body)
        return nullptr;
    const auto& list = info->body->Colliders();
    if (list.empty())
        return nullptr;
    // The child index is used as an index into Colliders(), so a body's compound shape must list
    // its children in that same order. Without a usable index the first collider stands for the
    // body.
    if (part >= 0 && static_cast<size_t>(part) < list.size())
        return list[static_cast<size_t>(part)];
    return list.front();
}

// Pairs of objects that may touch: bodies against anything their layers collide with; never two
// static colliders.
struct LayerPairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const PhysicsObjectInfo* a = InfoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const PhysicsObjectInfo* b = InfoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        // Objects without a record fall back to Bullet's own group and mask rule.
        if (!a || !b)
            return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) &&
                   (p1->m_collisionFilterGroup & p0->m_collisionFilterMask);
        if (!a->body && !b->body)
            return false;
        // Both sides must admit each other, so clearing the bit on either one is enough to keep a
        // pair apart.
        return (a->layerBits & b->collideBits) && (b->layerBits & a->collideBits);
    }
};

struct RayFilter {
    uint32_t mask;
    bool hitTriggers;
    bool AcceptsObject(const btCollisionObject* o) const {
        const PhysicsObjectInfo* info = InfoOf(o);
        // A coarse test on the whole object. A body passes even without contact response, since
        // its record cannot tell which collider the ray will meet; AcceptsCollider decides that at
        // the hit.
        return info && (info->layerBits & mask) && (hitTriggers || o->hasContactResponse() || info->body);
    }
    bool AcceptsCollider(const Collider* c) const {
        // Looks at the collider's own layer, because a body's bits are the union over its
        // colliders and may have matched through a different one.
        return c && (LayerMask::Bit(c->GetNode().Layer()) & mask) && (hitTriggers || !c->IsTrigger());
    }
};

int PartOf(const btCollisionWorld::LocalRayResult& r) {
    // For a compound shape Bullet puts the child's index into m_triangleIndex; a plain shape has
    // no such info and yields -1.
    return r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
}

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    RayFilter filter;
    Collider* hitCollider = nullptr;
    ClosestRay(const btVector3& from, const btVector3& to, RayFilter f)
        : ClosestRayResultCallback(from, to), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Replaces Bullet's group and mask test, which could not tell layers apart here: every
        // object is added with all bits set.
        return filter.AcceptsObject(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = ColliderOf(r.m_collisionObject, PartOf(r));
        // Returning the fraction unchanged leaves the ray at its current length, so it goes on
        // past a rejected collider to whatever lies behind.
        if (!filter.AcceptsCollider(c))
            return m_closestHitFraction;
        // Bullet reports a hit only when it is nearer than the closest so far, so the last
        // accepted collider is the nearest.
        hitCollider = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct AllRay : btCollisionWorld::RayResultCallback {
    RayFilter filter;
    struct Hit {
        Collider* collider;
        float fraction;
        btVector3 normal;
    };
    std::vector<Hit> hits;
    explicit AllRay(RayFilter f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.AcceptsObject(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = ColliderOf(r.m_collisionObject, PartOf(r));
        if (!filter.AcceptsCollider(c))
            return m_closestHitFraction;
        // Bullet may hand over the normal in the object's local space; it is rotated into world
        // space here while the object is at hand.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({c, r.m_hitFraction, n});
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction; // keep looking for the rest
    }
};

RaycastHit MakeHit(Collider* c, Vector3 origin, Vector3 dir, float length, float fraction, const btVector3& normal) {
    RaycastHit hit;
    hit.collider = c;
    hit.rigidbody = c->AttachedRigidbody();
    hit.node = &c->GetNode();
    hit.distance = fraction * length;
    hit.point = origin + dir * hit.distance;
    // A near-zero normal is passed on as it is, since normalizing it would divide by almost
    // nothing.
    hit.normal = FromBt(normal.fuzzyZero() ? normal : normal.normalized());
    return hit;
}

// Stands in for an unlimited ray, as Bullet needs a finite end point.
constexpr float MaxRayLength = 1e5f;

// Gathers the enabled listeners first and calls none of them, so a callback that changes a node's
// components cannot disturb the walk. Each comes with a Ref that tells whether its component still
// exists.
void Listeners(Collider& c, std::vector<std::pair<Ref<Component>, ITriggerListener*>>& out) {
    auto collect = [&out](Node& node) {
        for (auto& comp : node.Components())
            if (auto* l = dynamic_cast<ITriggerListener*>(comp.get()); l && comp->IsActiveAndEnabled())
                out.emplace_back(Ref<Component>(comp.get()), l);
    };
    collect(c.GetNode());
    // Skipped when the body sits on the collider's own node, whose listeners would otherwise hear
    // everything twice.
    if (Rigidbody* rb = c.AttachedRigidbody(); rb && &rb->GetNode() != &c.GetNode())
        collect(rb->GetNode());
}
} // namespace

// The dispatcher, broadphase and solver are declared before the world that points to them, so they
// are built earlier and destroyed later.
struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    LayerPairFilter filter;
};

PhysicsWorld::PhysicsWorld(Runtime& runtime) : runtime_(runtime), impl_(std::make_unique<Impl>()) {
    world_ = &impl_->world;
    world_->getPairCache()->setOverlapFilterCallback(&impl_->filter);
    // Sleeping bodies and static colliders keep their bounds; what code moves is refreshed by hand.
    world_->setForceUpdateAllAabbs(false);
    world_->setGravity(ToBt(gravity_));
    // Each row is the set of layers that one layer collides with; all bits set means nothing is
    // ignored.
    collisionMatrix_.fill(LayerMask::Everything);
    Registry().emplace_back(&runtime, this);
}

// Both loops walk copies, because RemoveBody and RemoveStatic erase from the member lists.
PhysicsWorld::~PhysicsWorld() {
    // Components still in the world (there are none after a runtime's teardown) let go of it.
    for (Rigidbody* rb : std::vector<Rigidbody*>(bodies_))
        RemoveBody(rb);
    for (Collider* c : std::vector<Collider*>(statics_))
        RemoveStatic(c);
    std::erase_if(Registry(), [this](auto& p) { return p.second == this; });
}

PhysicsWorld& PhysicsWorld::Of(Runtime& runtime) {
    for (auto& [rt, world] : Registry())
        if (rt == &runtime)
            return *world;
    auto world = std::make_shared<PhysicsWorld>(runtime);
    // The hook's copy of the pointer is what keeps the world alive after this function returns, so
    // the reference is good for as long as the hook exists.
    runtime.AddHook(FrameHook::FixedStep, [world](float dt) { world->Step(dt); });
    return *world;
}

PhysicsWorld& PhysicsWorld::Current() {
    return Of(Runtime::Current());
}

void PhysicsWorld::SetGravity(Vector3 gravity) {
    gravity_ = gravity;
    world_->setGravity(ToBt(gravity));
    // Bullet skips sleeping bodies; every body with gravity on gets the new value.
    for (Rigidbody* rb : bodies_)
        rb->ApplyGravity();
}

// ---- the step ------------------------------------------------------------------------------

void PhysicsWorld::Step(float dt) {
    ++stepCount_;
    // Joining comes before pushing, so new objects take part in this step with current layers and
    // poses.
    ResolvePending();
    PushMovedNodes();
    // With a maximum of 0 substeps Bullet advances by the whole dt at once, without its own
    // accumulator or interpolation; the runtime already supplies fixed steps.
    world_->stepSimulation(dt, 0, dt);
    // Poses go back to the nodes before triggers are reported, so listeners see the positions that
    // caused the overlap.
    PullBodies();
    ReportTriggers();
}

void PhysicsWorld::QueueCollider(Collider* collider) {
    // Stored as a Ref, so a collider destroyed while waiting drops out. Queuing one twice does no
    // harm, as ResolvePending passes over those already in the world.
    pending_.emplace_back(collider);
}

void PhysicsWorld::ResolvePending() {
    if (pending_.empty())
        return;
    std::vector<Ref<Collider>> list;
    // Works on a swapped-out list, so anything queued meanwhile goes into the fresh one and waits
    // for the next call.
    list.swap(pending_);
    std::vector<Rigidbody*> touched;
    for (auto& ref : list) {
        Collider* c = ref.Get();
        if (!c || c->InWorld() || !c->IsActiveAndEnabled())
            continue;
        Rigidbody* owner = nullptr;
        // Walks up from the collider's own node and stops at the nearest body that is in the
        // world; bodies that are not in it are passed over.
        for (Node* n = &c->GetNode(); n && !owner; n = n->Parent())
            if (auto* rb = n->GetComponent<Rigidbody>(); rb && rb->InWorld())
                owner = rb;
        // The shape must have the node's scale before a body or a static object takes it up.
        c->RefreshScale(c->GetTransform().LossyScale());
        if (owner) {
            owner->Attach(c);
            // Each body is noted once, so ten colliders joining it cost a single rebuild below.
            if (std::find(touched.begin(), touched.end(), owner) == touched.end())
                touched.push_back(owner);
        } else {
            AddStatic(c);
        }
    }
    for (Rigidbody* rb : touched)
        rb->RebuildShape();
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (rb->inWorld_)
        return;
    btRigidBody& b = rb->Body();
    Transform& t = rb->GetTransform();
    btTransform pose = MakeTransform(t.Rotation(), t.Position());
    b.setWorldTransform(pose);
    // Bullet keeps a second pose and velocity for interpolation. They are set to match, so that no
    // motion is derived from wherever the body was before.
    b.setInterpolationWorldTransform(pose);
    b.setInterpolationLinearVelocity(b.getLinearVelocity());
    b.setInterpolationAngularVelocity(b.getAngularVelocity());
    // Colliders below now belong to this body (unless a nearer body holds them).
    for (Collider* c : rb->GetNode().GetComponentsInChildren<Collider>(false)) {
        if (!c->IsActiveAndEnabled() || c->AttachedRigidbody() == rb)
            continue;
        // Colliders are released and queued instead of being attached directly, so ResolvePending
        // gives each to its nearest body, which need not be this one.
        c->RemoveFromWorld();
        QueueCollider(c);
    }
    // All group and mask bits are set, leaving the choice of pairs to LayerPairFilter.
    world_->addRigidBody(&b, -1, -1);
    // ResolvePending looks only at bodies with this set, so it has to be in place before the
    // queued colliders are resolved.
    rb->inWorld_ = true;
    bodies_.push_back(rb);
    rb->RebuildShape();
    b.activate(true);
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    if (!rb->inWorld_)
        return;
    world_->removeRigidBody(&rb->Body());
    rb->inWorld_ = false;
    std::erase(bodies_, rb);
    std::vector<Collider*> colliders;
    // Emptied before RebuildShape below, so the body's shape is rebuilt without any of these
    // colliders.
    colliders.swap(rb->colliders_);
    for (Collider* c : colliders) {
        // While body_ is set the collider counts as being in the world, and ResolvePending would
        // skip it. Once released, it joins a body further up or becomes static.
        c->body_ = nullptr;
        if (c->IsActiveAndEnabled())
            QueueCollider(c);
    }
    rb->RebuildShape();
}

void PhysicsWorld::AddStatic(Collider* c) {
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(c->Shape());
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c->IsTrigger())
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object->setCollisionFlags(flags);
    object->setFriction(c->Friction());
    object->setRestitution(c->Bounciness());
    object->setRollingFriction(c->RollingFriction());
    object->setSpinningFriction(c->RollingFriction());
    object->setUserPointer(c->info_.get());
    const Transform& t = c->GetTransform();
    // A static object has no compound shape to hold an offset, so the centre goes into its world
    // position.
    object->setWorldTransform(MakeTransform(t.Rotation(), t.TransformPoint(c->Center())));
    c->staticLayer_ = c->GetNode().Layer();
    // The record must be filled in before the object is added: adding it makes the broadphase look
    // for pairs at once, and the filter reads these bits.
    c->info_->layerBits = LayerMask::Bit(c->staticLayer_);
    c->info_->collideBits = CollideBits(c->info_->layerBits);
    world_->addCollisionObject(object.get(), -1, -1);
    // Bullet refreshes the bounds of active objects only, so a sleeping static costs nothing per
    // step until PushMovedNodes updates it.
    object->setActivationState(ISLAND_SLEEPING);
    c->staticObject_ = std::move(object);
    statics_.push_back(c);
}

void PhysicsWorld::RemoveStatic(Collider* c) {
    if (!c->staticObject_)
        return;
    // Bullet has to forget the object before the next line frees it.
    world_->removeCollisionObject(c->staticObject_.get());
    c->staticObject_.reset();
    std::erase(statics_, c);
}

// Removing an object discards its overlapping pairs, and adding it finds them anew under the
// current layer bits. Update the record's bits before calling this.
void PhysicsWorld::Readd(btCollisionObject* object, bool isBody) {
    if (isBody) {
        auto* b = btRigidBody::upcast(object);
        world_->removeRigidBody(b);
        world_->addRigidBody(b, -1, -1);
        if (const PhysicsObjectInfo* info = InfoOf(b); info && info->body) {
            info->body->ApplyMassProperties();
            // Bullet gives a dynamic body the world's gravity when it is added, so the body's own
            // gravity setting has to be applied again.
            info->body->ApplyGravity();
        }
    } else {
        world_->removeCollisionObject(object);
        world_->addCollisionObject(object, -1, -1);
        object->setActivationState(ISLAND_SLEEPING);
    }
}

// Joins the matrix rows of all given layers. A body with colliders on layers 8 and 9 has bits
// 0x300 and meets whatever either layer collides with.
uint32_t PhysicsWorld::CollideBits(uint32_t layerBits) const {
    uint32_t bits = 0;
    for (int i = 0; i < LayerMask::Count; ++i)
        if (layerBits & (1u << i))
            bits |= collisionMatrix_[static_cast<size_t>(i)];
    return bits;
}

void PhysicsWorld::PushMovedNodes() {
    for (Rigidbody* rb : bodies_) {
        Transform& t = rb->GetTransform();
        btRigidBody& b = rb->Body();
        bool moved = t.HasChanged();
        uint32_t bits = 0;
        bool childMoved = false;
        for (Collider* c : rb->colliders_) {
            bits |= LayerMask::Bit(c->GetNode().Layer());
            if (&c->GetNode() != &rb->GetNode() && c->GetTransform().HasChanged())
                childMoved = true;
        }
        // Layers are compared at every push and not announced by the nodes, so a change takes
        // effect at the next step or ray cast.
        if (bits != rb->info_->layerBits) {
            rb->info_->layerBits = bits;
            rb->info_->collideBits = CollideBits(bits);
            Readd(&b, true);
        }
        if (moved) {
            btTransform pose = MakeTransform(t.Rotation(), t.Position());
            b.setWorldTransform(pose);
            b.setInterpolationWorldTransform(pose);
            // Moving a sleeping body by hand has to wake it, or it would hang where it was put. A
            // kinematic body is driven by its node and needs no waking here.
            if (!rb->isKinematic_)
                b.activate(true);
        }
        if (moved || childMoved)
            rb->RefreshColliderPlacement();
        // Automatic refresh skips sleeping bodies, and a ray cast may follow before any step, so
        // the bounds are brought up to date by hand.
        if (moved || childMoved)
            world_->updateSingleAabb(&b);
    }
    for (Collider* c : statics_) {
        Transform& t = c->GetTransform();
        btCollisionObject& o = *c->staticObject_;
        if (c->GetNode().Layer() != c->staticLayer_) {
            // The last seen layer is remembered so that the object is added anew only when its
            // layer really changes.
            c->staticLayer_ = c->GetNode().Layer();
            c->info_->layerBits = LayerMask::Bit(c->staticLayer_);
            c->info_->collideBits = CollideBits(c->info_->layerBits);
            Readd(&o, false);
        }
        if (!t.HasChanged())
            continue;
        c->RefreshScale(t.LossyScale());
        o.setWorldTransform(MakeTransform(t.Rotation(), t.TransformPoint(c->Center())));
        world_->updateSingleAabb(&o);
        t.SetHasChanged(false);
    }
}

void PhysicsWorld::PullBodies() {
    for (Rigidbody* rb : bodies_) {
        Transform& t = rb->GetTransform();
        btRigidBody& b = rb->Body();
        // A kinematic body takes its pose from its node, so nothing is copied back, and a sleeping
        // or static body has not been moved by the simulation.
        if (!rb->isKinematic_ && b.isActive() && !b.isStaticObject()) {
            const btTransform& pose = b.getWorldTransform();
            t.SetPosition(FromBt(pose.getOrigin()));
            t.SetRotation(FromBt(pose.getRotation()));
        }
        // Cleared after the pose is written, so that this write is not taken for a move by game
        // code at the next push.
        t.SetHasChanged(false);
        for (Collider* c : rb->colliders_)
            if (&c->GetNode() != &rb->GetNode())
                c->GetTransform().SetHasChanged(false);
    }
}

// ---- triggers ------------------------------------------------------------------------------

namespace {
bool IsTriggerObject(const Collider* c) {
    if (!c || !c->InWorld())
        return false;
    // A body counts as a trigger only if each of its colliders is one; a single solid collider
    // makes the whole body solid.
    if (Rigidbody* rb = c->AttachedRigidbody()) {
        for (Collider* other : rb->Colliders())
            if (!other->IsTrigger())
                return false;
        return true;
    }
    return c->IsTrigger();
}
} // namespace

void PhysicsWorld::ReportTriggers() {
    std::vector<TriggerPair> now;
    int count = impl_->dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = impl_->dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        // Two solid objects make an ordinary contact, which the solver handles and nobody is told
        // about.
        if (a->hasContactResponse() && b->hasContactResponse())
            continue;
        bool touching = false;
        // Bullet also keeps contact points for objects that are merely close. A negative distance
        // means real penetration, so 0.01 is a gap and -0.01 an overlap.
        for (int k = 0; k < m->getNumContacts() && !touching; ++k)
            touching = m->getContactPoint(k).getDistance() < 0;
        if (!touching)
            continue;
        // No child index is passed, so a body is represented by its first collider. Several of its
        // parts inside one trigger therefore count as one overlap.
        Collider* ca = ColliderOf(a, -1);
        Collider* cb = ColliderOf(b, -1);
        if (!ca || !cb)
            continue;
        // Bullet may list the two in either order; sorting by id makes (7, 3) and (3, 7) the same
        // pair.
        if (ca->InstanceId() > cb->InstanceId())
            std::swap(ca, cb);
        now.push_back({Ref<Collider>(ca), Ref<Collider>(cb), ca->InstanceId(), cb->InstanceId()});
    }
    // Both std::unique and the set differences below depend on this order.
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    if (now.empty() && triggerPairs_.empty())
        return;

    // If the last step had pairs {A, B} and this one has {B, C}, then C has entered, A has exited
    // and B is not reported again.
    std::vector<TriggerPair> entered, exited;
    std::set_difference(now.begin(), now.end(), triggerPairs_.begin(), triggerPairs_.end(),
                        std::back_inserter(entered));
    std::set_difference(triggerPairs_.begin(), triggerPairs_.end(), now.begin(), now.end(), std::back_inserter(exited));
    // Stored before any callback runs; what is delivered below comes from the two local lists.
    triggerPairs_ = std::move(now);

    auto deliver = [](const TriggerPair& p, bool enter) {
        // A Ref to a destroyed collider gives null, which is how destroyed colliders leave without
        // an exit.
        Collider* a = p.a.Get();
        Collider* b = p.b.Get();
        if (!a || !b)
            return;
        // An overlap can also end because a collider was disabled or because neither side is a
        // trigger any longer. Those ends are silent; only real separation is reported.
        if (!enter &&
            (!a->IsActiveAndEnabled() || !b->IsActiveAndEnabled() || (!IsTriggerObject(a) && !IsTriggerObject(b))))
            return;
        // Each side's listeners are told about the other side.
        for (auto [self, other] : {std::pair{p.a, p.b}, std::pair{p.b, p.a}}) {
            if (!self || !other)
                continue;
            std::vector<std::pair<Ref<Component>, ITriggerListener*>> listeners;
            Listeners(*self, listeners);
            for (auto& [alive, listener] : listeners) {
                // An earlier callback may have destroyed this listener's component or the other
                // collider, so both are checked before each call. The plain listener pointer is
                // valid only while `alive` is.
                if (!alive || !other)
                    continue;
                if (enter)
                    listener->OnTriggerEnter(*other);
                else
                    listener->OnTriggerExit(*other);
            }
        }
    };
    // Exits go out before enters, so a listener that tracks one current overlap drops the old one
    // before it hears of the new.
    for (auto& p : exited)
        deliver(p, false);
    for (auto& p : entered)
        deliver(p, true);
}

// ---- queries -------------------------------------------------------------------------------

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                           QueryTriggerInteraction triggers) {
    // Reset first, so a miss does not leave an earlier result in the caller's hit.
    hit = RaycastHit{};
    Vector3 dir = direction.Normalized();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // distances.
    if (dir.SqrMagnitude() == 0 || !(maxDistance > 0))
        return false;
    // Colliders enabled and nodes moved since the last step are brought in first, so game code can
    // cast a ray right after changing the scene.
    ResolvePending();
    PushMovedNodes();
    // The default distance is infinite; multiplied by a zero component of `dir` it would give NaN,
    // so it is cut to 100000.
    float length = std::min(maxDistance, MaxRayLength);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    ClosestRay cb(from, to, {layerMask, triggers == QueryTriggerInteraction::Collide});
    world_->rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.hitCollider)
        return false;
    hit = MakeHit(cb.hitCollider, origin, dir, length, cb.m_closestHitFraction, cb.m_hitNormalWorld);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                 uint32_t layerMask, QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> out;
    Vector3 dir = direction.Normalized();
    if (dir.SqrMagnitude() == 0 || !(maxDistance > 0))
        return out;
    ResolvePending();
    PushMovedNodes();
    float length = std::min(maxDistance, MaxRayLength);
    AllRay cb({layerMask, triggers == QueryTriggerInteraction::Collide});
    world_->rayTest(ToBt(origin), ToBt(origin + dir * length), cb);
    // Bullet visits objects in the order of its broadphase tree, not by distance along the ray.
    std::sort(cb.hits.begin(), cb.hits.end(), [](auto& a, auto& b) { return a.fraction < b.fraction; });
    for (auto& h : cb.hits)
        out.push_back(MakeHit(h.collider, origin, dir, length, h.fraction, h.normal));
    return out;
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (layerA < 0 || layerA >= LayerMask::Count || layerB < 0 || layerB >= LayerMask::Count) {
        Log::Error("PhysicsWorld::IgnoreLayerCollision(): layers must lie in 0..31, not " + std::to_string(layerA) +
                   " and " + std::to_string(layerB));
        return;
    }
    auto set = [&](int row, int col) {
        // Ignoring layers 8 and 9 clears bit 9 in row 8 and bit 8 in row 9; writing both rows is
        // what keeps the matrix symmetric.
        uint32_t bit = 1u << col;
        auto& r = collisionMatrix_[static_cast<size_t>(row)];
        r = ignore ? r & ~bit : r | bit;
    };
    set(layerA, layerB);
    set(layerB, layerA);
    RefreshAllFilters();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    if (layerA < 0 || layerA >= LayerMask::Count || layerB < 0 || layerB >= LayerMask::Count)
        return false;
    // One row is enough, as IgnoreLayerCollision writes both alike.
    return !(collisionMatrix_[static_cast<size_t>(layerA)] & (1u << layerB));
}

void PhysicsWorld::RefreshAllFilters() {
    // Existing pairs were admitted under the old matrix: every object joins anew.
    for (Rigidbody* rb : bodies_) {
        // Objects are renewed one by one while later ones still have old bits. That settles
        // itself: a newly forbidden pair is refused by the side already updated, and a newly
        // allowed one forms when the second of the two rejoins.
        rb->info_->collideBits = CollideBits(rb->info_->layerBits);
        Readd(&rb->Body(), true);
    }
    for (Collider* c : statics_) {
        c->info_->collideBits = CollideBits(c->info_->layerBits);
        Readd(c->staticObject_.get(), false);
    }
}

// ---- facade --------------------------------------------------------------------------------

Vector3 Physics::Gravity() {
    return World().Gravity();
}
void Physics::SetGravity(Vector3 gravity) {
    World().SetGravity(gravity);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return World().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}
std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    return World().RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}
void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    World().IgnoreLayerCollision(layerA, layerB, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    return World().GetIgnoreLayerCollision(layerA, layerB);
}
// Creates the world on first use, so even reading the gravity adds the fixed-step hook to the
// current runtime.
PhysicsWorld& Physics::World() {
    return PhysicsWorld::Current();
}

} // namespace engine
