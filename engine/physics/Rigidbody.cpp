/*
 * Keeps one lazily built Bullet body in step with a component's settings and its attached
 * colliders. Setters store their value and push it to Bullet through the Apply methods, which can
 * run before the component has a world. Attached colliders become the body's shape in
 * RebuildShape, and the world calls in to add, remove and re-filter the body. Order matters
 * throughout: the shape decides the inertia, the mass must be set before gravity, and the contact
 * flags before the sweep settings.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace engine {
using detail::FromBt;
using detail::ToBt;

namespace {
// The shape of a body without colliders; such a body collides with nothing (its layer bits are 0).
btCollisionShape* PlaceholderShape() {
    // One instance serves all bodies and lives until the program ends, so no body has to own it.
    static btSphereShape shape(0.05f);
    return &shape;
}
} // namespace

Rigidbody::Rigidbody() : info_(std::make_unique<PhysicsObjectInfo>()) {
    info_->body = this;
}

// Colliders are unlinked directly rather than through Detach, which would rebuild the shape of a
// dying body once per collider.
Rigidbody::~Rigidbody() {
    if (inWorld_ && world_)
        world_->RemoveBody(this);
    for (Collider* c : colliders_)
        c->body_ = nullptr;
}

// Builds the Bullet body on first use, so setters and getters work before OnEnable. Being const,
// it lets plain getters trigger the build too.
btRigidBody& Rigidbody::Body() const {
    if (!body_) {
        btVector3 inertia(0, 0, 0);
        PlaceholderShape()->calculateLocalInertia(mass_, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass_, nullptr, PlaceholderShape(), inertia);
        ci.m_linearDamping = drag_;
        ci.m_angularDamping = angularDrag_;
        ci.m_friction = 0.6f;
        body_ = std::make_unique<btRigidBody>(ci);
        body_->setUserPointer(info_.get());
        auto* self = const_cast<Rigidbody*>(this);
        // These calls come back into Body(), so body_ must already be set here or they would
        // recurse without end.
        self->ApplyMassProperties();
        self->ApplyGravity();
        self->UpdateResponse();
    }
    return *body_;
}

void Rigidbody::OnEnable() {
    world_ = &PhysicsWorld::Of(GetNode().GetRuntime());
    world_->AddBody(this);
}

void Rigidbody::OnDisable() {
    if (inWorld_ && world_)
        world_->RemoveBody(this);
}

// ---- properties ----------------------------------------------------------------------------

void Rigidbody::SetMass(float mass) {
    // Bullet treats mass 0 as immovable, so SetMass(0) stores 0.000001 and the body stays dynamic.
    mass_ = std::max(mass, 1e-6f);
    ApplyMassProperties();
}

void Rigidbody::SetUseGravity(bool use) {
    if (useGravity_ == use)
        return;
    useGravity_ = use;
    ApplyGravity();
    // Bullet does not move sleeping bodies, so without this a resting body would hang in place
    // after gravity returns.
    if (use)
        WakeUp();
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic)
        return;
    isKinematic_ = kinematic;
    // The flags and mass must change before the body rejoins the world, because Bullet picks its
    // lists from them.
    ApplyMassProperties();
    ApplyGravity();
    // Bullet keeps static, kinematic and dynamic bodies in different lists: join the world anew.
    if (inWorld_ && world_)
        world_->Readd(&Body(), true);
    ApplyDetectionMode();
}

void Rigidbody::SetDetectionMode(CollisionDetectionMode mode) {
    detection_ = mode;
    ApplyDetectionMode();
}

void Rigidbody::SetFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    Body().setAngularFactor(freeze ? 0.0f : 1.0f);
    // A zero angular factor only blocks new spin; the spin the body already has must be cleared
    // separately.
    if (freeze)
        Body().setAngularVelocity(btVector3(0, 0, 0));
}

Vector3 Rigidbody::Velocity() const {
    return FromBt(Body().getLinearVelocity());
}

void Rigidbody::SetVelocity(Vector3 velocity) {
    Body().setLinearVelocity(ToBt(velocity));
    if (velocity.SqrMagnitude() > 0)
        WakeUp();
}

Vector3 Rigidbody::AngularVelocity() const {
    return FromBt(Body().getAngularVelocity());
}

void Rigidbody::SetAngularVelocity(Vector3 velocity) {
    Body().setAngularVelocity(freezeRotation_ ? btVector3(0, 0, 0) : ToBt(velocity));
    if (velocity.SqrMagnitude() > 0)
        WakeUp();
}

void Rigidbody::SetDrag(float drag) {
    // Bullet's damping is the share of velocity lost per second: a drag of 0.2 leaves about 80%
    // after one second. Both dampings are set in one call, so the other stored value goes along.
    drag_ = Mathf::Clamp01(drag);
    Body().setDamping(drag_, angularDrag_);
}

void Rigidbody::SetAngularDrag(float drag) {
    angularDrag_ = Mathf::Clamp01(drag);
    Body().setDamping(drag_, angularDrag_);
}

// Force and Acceleration build up until the next step, while Impulse and VelocityChange alter the
// velocity at once. Acceleration multiplies by the mass so that it cancels out: 3 on a mass of 2
// applies a force of 6, which again accelerates by 3.
void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (isKinematic_)
        return;
    btRigidBody& b = Body();
    switch (mode) {
    case ForceMode::Force:
        b.applyCentralForce(ToBt(force));
        break;
    case ForceMode::Acceleration:
        b.applyCentralForce(ToBt(force * mass_));
        break;
    case ForceMode::Impulse:
        b.applyCentralImpulse(ToBt(force));
        break;
    case ForceMode::VelocityChange:
        b.setLinearVelocity(b.getLinearVelocity() + ToBt(force));
        break;
    }
    WakeUp();
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (isKinematic_ || freezeRotation_)
        return;
    btRigidBody& b = Body();
    switch (mode) {
    case ForceMode::Force:
        b.applyTorque(ToBt(torque));
        break;
    case ForceMode::Acceleration:
        // Inverting the inverse world inertia gives the inertia itself, so the resulting angular
        // acceleration equals the given vector whatever the body's shape and mass.
        b.applyTorque(b.getInvInertiaTensorWorld().inverse() * ToBt(torque));
        break;
    case ForceMode::Impulse:
        b.applyTorqueImpulse(ToBt(torque));
        break;
    case ForceMode::VelocityChange:
        b.setAngularVelocity(b.getAngularVelocity() + ToBt(torque));
        break;
    }
    WakeUp();
}

bool Rigidbody::IsSleeping() const {
    return Body().getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
    if (isKinematic_)
        return;
    // Velocities are cleared first, otherwise the body would resume its old motion on waking.
    Body().setLinearVelocity(btVector3(0, 0, 0));
    Body().setAngularVelocity(btVector3(0, 0, 0));
    Body().setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (isKinematic_)
        return;
    Body().activate(true);
}

// Reads the placement Bullet holds, which can differ from the node's until a step brings the two
// together.
Vector3 Rigidbody::Position() const {
    return FromBt(Body().getWorldTransform().getOrigin());
}
Quaternion Rigidbody::Rotation() const {
    return FromBt(Body().getWorldTransform().getRotation());
}

// ---- Bullet state --------------------------------------------------------------------------

void Rigidbody::ApplyMassProperties() {
    btRigidBody& b = Body();
    int flags = b.getCollisionFlags();
    if (isKinematic_) {
        b.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.setMassProps(0, btVector3(0, 0, 0));
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        // A kinematic body must not fall asleep. Bullet's plain setActivationState refuses to
        // leave this state, which is why the way back below also uses the forced call.
        b.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        btVector3 inertia(0, 0, 0);
        // Inertia follows from the current shape, so this method has to run again after each
        // change of shape or scale.
        b.getCollisionShape()->calculateLocalInertia(mass_, inertia);
        b.setMassProps(mass_, inertia);
        if (b.getActivationState() == DISABLE_DEACTIVATION)
            b.forceActivationState(ACTIVE_TAG);
    }
    // setMassProps changes only the local inertia; the world tensor that turns torque into spin
    // must be refreshed from it.
    b.updateInertiaTensor();
    b.setAngularFactor(freezeRotation_ ? 0.0f : 1.0f);
}

// Bullet turns the acceleration into a force with the mass it holds at that moment, so this runs
// after ApplyMassProperties. Before a world is known, the default gravity stands in.
void Rigidbody::ApplyGravity() {
    btRigidBody& b = Body();
    Vector3 g = world_ ? world_->Gravity() : Vector3{0, -9.81f, 0};
    if (useGravity_ && !isKinematic_) {
        b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(ToBt(g));
    } else {
        // Without this flag, Bullet would overwrite the zero gravity with the world's when the
        // body is added or the world's gravity changes.
        b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.setGravity(btVector3(0, 0, 0));
    }
}

void Rigidbody::ApplyDetectionMode() {
    btRigidBody& b = Body();
    bool sweep = detection_ == CollisionDetectionMode::Continuous && !isKinematic_ && b.hasContactResponse() &&
                 !colliders_.empty();
    if (!sweep) {
        // A threshold of 0 turns Bullet's sweep off.
        b.setCcdMotionThreshold(0);
        b.setCcdSweptSphereRadius(0);
        return;
    }
    btVector3 lo, hi;
    b.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 half = (hi - lo) * 0.5f;
    // Half extents of 0.1, 0.2 and 0.5 give r = 0.1, so a threshold of 0.02 and a sphere of radius
    // 0.08, which fits inside the shape. The lower limit keeps a flat shape from yielding 0 and so
    // disabling the sweep.
    float r = std::max(std::min({half.x(), half.y(), half.z()}), 1e-3f);
    // Sweep as soon as a step moves the body by a fifth of its thinnest half extent: a later sweep lets
    // a pile press fast items deep enough into a thin floor to squeeze them through it.
    b.setCcdMotionThreshold(r * 0.2f);
    b.setCcdSweptSphereRadius(r * 0.8f);
}

void Rigidbody::UpdateResponse() {
    btRigidBody& b = Body();
    // One non-trigger collider is enough to make the body solid; with only triggers, or none, it
    // pushes nothing.
    bool solid = std::any_of(colliders_.begin(), colliders_.end(), [](Collider* c) { return !c->IsTrigger(); });
    int flags = b.getCollisionFlags();
    b.setCollisionFlags(solid ? flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE
                              : flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (!colliders_.empty()) {
        // Bullet keeps one material per body, so the collider attached first decides it.
        b.setFriction(colliders_.front()->Friction());
        b.setRestitution(colliders_.front()->Bounciness());
        b.setRollingFriction(colliders_.front()->RollingFriction());
        b.setSpinningFriction(colliders_.front()->RollingFriction());
    }
    // Must come after the flags, since the sweep depends on hasContactResponse.
    ApplyDetectionMode();
}

namespace {
// Gives a collider's placement in the body's frame, undoing only position and rotation, because a
// Bullet transform carries no scale. An unrotated body at (1, 0, 0) with a collider centre at (1,
// 2, 0) yields an offset of (0, 2, 0).
btTransform RelativePlacement(const Transform& body, const Collider& c) {
    const Transform& t = c.GetTransform();
    Quaternion inv = body.Rotation().Inverse();
    Vector3 world = t.TransformPoint(c.Center());
    return detail::MakeTransform(inv * t.Rotation(), inv * (world - body.Position()));
}
} // namespace

void Rigidbody::RebuildShape() {
    btRigidBody& b = Body();
    uint32_t bits = 0;
    for (Collider* c : colliders_)
        bits |= LayerMask::Bit(c->GetNode().Layer());
    info_->layerBits = bits;
    info_->collideBits = world_ ? world_->CollideBits(bits) : 0;

    btCollisionShape* shape = PlaceholderShape();
    compoundInUse_ = false;
    // A lone centred collider on the body's own node needs no offset, so its shape is used without
    // a compound.
    if (colliders_.size() == 1 && &colliders_[0]->GetNode() == &GetNode() && colliders_[0]->Center() == Vector3{}) {
        shape = colliders_[0]->Shape();
    } else if (!colliders_.empty()) {
        if (!compound_)
            compound_ = std::make_unique<btCompoundShape>(true, static_cast<int>(colliders_.size()));
        while (compound_->getNumChildShapes() > 0)
            compound_->removeChildShapeByIndex(compound_->getNumChildShapes() - 1);
        // Children are added in the order of colliders_; RefreshColliderPlacement relies on child
        // i being collider i.
        for (Collider* c : colliders_)
            compound_->addChildShape(RelativePlacement(GetTransform(), *c), c->Shape());
        shape = compound_.get();
        compoundInUse_ = true;
    }
    // A body changes shape outside the world, so that Bullet drops its cached pairs.
    bool readd = inWorld_ && world_;
    if (readd)
        world_->Bullet().removeRigidBody(&b);
    b.setCollisionShape(shape);
    if (readd)
        world_->Bullet().addRigidBody(&b, -1, -1);
    // Runs after the swap, as inertia and sweep size are read from the new shape.
    ApplyMassProperties();
    ApplyGravity();
    UpdateResponse();
}

bool Rigidbody::RefreshColliderPlacement() {
    bool rescaled = false;
    // The |= calls RefreshScale on every collider; a short-circuiting || would stop at the first
    // that changed.
    for (Collider* c : colliders_)
        rescaled |= c->RefreshScale(c->GetTransform().LossyScale());
    if (compoundInUse_) {
        // Passing false postpones the bounds, which are then recalculated once for all children.
        for (size_t i = 0; i < colliders_.size(); ++i)
            compound_->updateChildTransform(static_cast<int>(i), RelativePlacement(GetTransform(), *colliders_[i]),
                                            false);
        compound_->recalculateLocalAabb();
    }
    if (rescaled) {
        ApplyMassProperties();
        ApplyDetectionMode();
    }
    return rescaled;
}

// Only links the two; Bullet sees the collider after the next RebuildShape, so several can join
// before one rebuild.
void Rigidbody::Attach(Collider* collider) {
    colliders_.push_back(collider);
    collider->body_ = this;
}

void Rigidbody::Detach(Collider* collider) {
    auto it = std::find(colliders_.begin(), colliders_.end(), collider);
    if (it == colliders_.end())
        return;
    colliders_.erase(it);
    collider->body_ = nullptr;
    // Rebuilds at once so the body stops using the departed collider's shape; after the last one
    // it falls back to the placeholder.
    RebuildShape();
}

// Properties are written through the setters, so limits and Bullet updates apply to these values
// as well.
TRAYFALL_COMPONENT(Rigidbody) {
    type.Property("mass", &Rigidbody::Mass, &Rigidbody::SetMass)
        .Property("useGravity", &Rigidbody::UseGravity, &Rigidbody::SetUseGravity)
        .Property("isKinematic", &Rigidbody::IsKinematic, &Rigidbody::SetIsKinematic)
        .Property("freezeRotation", &Rigidbody::FreezeRotation, &Rigidbody::SetFreezeRotation)
        .Property("drag", &Rigidbody::Drag, &Rigidbody::SetDrag)
        .Property("angularDrag", &Rigidbody::AngularDrag, &Rigidbody::SetAngularDrag)
        .Property("collisionDetection", &Rigidbody::DetectionMode, &Rigidbody::SetDetectionMode);
}

} // namespace engine
