/*
 * Builds Bullet shapes for colliders and keeps them in step with the colliders' settings. Enabling
 * a collider only queues it; the PhysicsWorld later attaches it to a body or gives it a static
 * object of its own. The shape is built at scale 1 when first needed and then scaled to the node.
 * Changing a shape parameter or the centre takes the collider out of the world, drops the shape
 * and queues the collider again, while friction, bounciness and the trigger flag are passed on in
 * place.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>

namespace engine {
using detail::FromBt;
using detail::ToBt;

namespace {
// Floor for radii, half extents and scale factors, so a flat or zero-scaled node still yields a
// shape with some volume.
constexpr float MinExtent = 1e-4f;
constexpr float HullMargin = 0.02f;
// Hulls with more vertices than this are reduced (contacts cost grows with the vertex count).
constexpr int MaxHullVertices = 48;

// Drops the sign of mirrored axes and lifts tiny ones to the floor: (-2, 0, 1) becomes (2, 0.0001,
// 1).
Vector3 AbsScale(Vector3 s) {
    return {std::max(std::fabs(s.x), MinExtent), std::max(std::fabs(s.y), MinExtent),
            std::max(std::fabs(s.z), MinExtent)};
}
} // namespace

// The static object carries a raw pointer to this record, and ray hits and contacts are traced
// back to the collider through it.
Collider::Collider() : info_(std::make_unique<PhysicsObjectInfo>()) {
    info_->collider = this;
}

// The world has to let go before the members die, since Bullet holds plain pointers to the shape
// and the static object.
Collider::~Collider() {
    RemoveFromWorld();
}

// InWorld() stays false until the world resolves its queue, at the next fixed step or ray cast.
void Collider::OnEnable() {
    world_ = &PhysicsWorld::Of(GetNode().GetRuntime());
    world_->QueueCollider(this);
}

void Collider::OnDisable() {
    RemoveFromWorld();
}

// A collider is in the world through a body or through a static object of its own; with neither
// set, nothing happens here.
void Collider::RemoveFromWorld() {
    if (body_)
        body_->Detach(this);
    if (staticObject_ && world_)
        world_->RemoveStatic(this);
}

btCollisionShape* Collider::Shape() {
    if (!shape_) {
        shape_ = BuildShape();
        // A new shape is unscaled, so the remembered scale of a dropped one must not survive, or
        // RefreshScale would skip scaling it.
        shapeScale_ = {1, 1, 1};
    }
    return shape_.get();
}

bool Collider::RefreshScale(Vector3 scale) {
    scale = AbsScale(scale);
    // Fetched before the comparison because building the shape resets shapeScale_. With a
    // remembered scale of 2 and a dropped shape, comparing first would find no change and leave
    // the new shape at scale 1.
    btCollisionShape* shape = Shape();
    if (scale == shapeScale_)
        return false;
    ApplyScale(*shape, scale);
    shapeScale_ = scale;
    return true;
}

void Collider::ApplyScale(btCollisionShape& shape, Vector3 scale) const {
    shape.setLocalScaling(ToBt(scale));
}

void Collider::ShapeChanged() {
    // Read before leaving the world, which clears the answer. A collider that was not in the world
    // is not queued here: it gets its new shape whenever it joins.
    bool wasInWorld = InWorld();
    RemoveFromWorld();
    // Only after RemoveFromWorld, as an object still in the world would point at a freed shape.
    shape_.reset();
    if (wasInWorld && world_ && IsActiveAndEnabled())
        world_->QueueCollider(this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (isTrigger_ == trigger)
        return;
    isTrigger_ = trigger;
    // A body's response depends on all of its colliders, so the body works it out anew instead of
    // taking this one's flag.
    if (body_)
        body_->UpdateResponse();
    if (staticObject_) {
        // Only the response bit changes; the static flag set when the object was made has to stay.
        int flags = staticObject_->getCollisionFlags();
        staticObject_->setCollisionFlags(trigger ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE
                                                 : flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
}

void Collider::SetCenter(Vector3 center) {
    if (center_ == center)
        return;
    center_ = center;
    // The centre decides whether a body needs a compound shape: join the world anew.
    ShapeChanged();
}

void Collider::SetFriction(float friction) {
    friction_ = std::max(0.0f, friction);
    if (staticObject_)
        staticObject_->setFriction(friction_);
    if (body_)
        body_->UpdateResponse();
}

void Collider::SetBounciness(float bounciness) {
    // Kept within 0..1, so that a contact cannot return more speed than it received through this
    // value alone.
    bounciness_ = Mathf::Clamp01(bounciness);
    if (staticObject_)
        staticObject_->setRestitution(bounciness_);
    if (body_)
        body_->UpdateResponse();
}

void Collider::SetRollingFriction(float rollingFriction) {
    rollingFriction_ = std::max(0.0f, rollingFriction);
    // One value serves both rolling and spinning, as it does when AddStatic creates the object.
    if (staticObject_) {
        staticObject_->setRollingFriction(rollingFriction_);
        staticObject_->setSpinningFriction(rollingFriction_);
    }
    if (body_)
        body_->UpdateResponse();
}

// ---- box -----------------------------------------------------------------------------------

void BoxCollider::SetSize(Vector3 size) {
    size_ = size;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape() const {
    // Bullet's box takes half extents. The margin below is a tenth of the thinnest one, at most
    // 0.04: a size of (1, 1, 0.1) has a thinnest half of 0.05 and gets 0.005.
    Vector3 half = AbsScale(size_ * 0.5f);
    auto box = std::make_unique<btBoxShape>(ToBt(half));
    // The box's margin lies inside its extents; keep it thinner than the box.
    box->setMargin(std::min(0.04f, 0.1f * std::min({half.x, half.y, half.z})));
    return box;
}

// The margin must stay inside the scaled box, so thin walls get a thinner one.
void BoxCollider::ApplyScale(btCollisionShape& shape, Vector3 scale) const {
    auto& box = static_cast<btBoxShape&>(shape);
    // Worked out from size_, not from the shape, whose extents may already include an earlier
    // scale.
    Vector3 half = AbsScale(Vector3::Scale(size_ * 0.5f, scale));
    box.setMargin(std::min(0.04f, 0.1f * std::min({half.x, half.y, half.z})));
    box.setLocalScaling(ToBt(scale));
}

// ---- sphere --------------------------------------------------------------------------------

void SphereCollider::SetRadius(float radius) {
    radius_ = std::max(radius, MinExtent);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape() const {
    return std::make_unique<btSphereShape>(std::max(radius_, MinExtent));
}

void SphereCollider::ApplyScale(btCollisionShape& shape, Vector3 scale) const {
    // A Bullet sphere cannot become an ellipsoid, so one factor serves all axes. The radius is
    // always derived from radius_, so scales do not pile up: radius 0.5 at scale (1, 3, 2) gives
    // 1.5.
    float s = std::max({scale.x, scale.y, scale.z});
    static_cast<btSphereShape&>(shape).setUnscaledRadius(std::max(radius_ * s, MinExtent));
}

// ---- capsule -------------------------------------------------------------------------------

void CapsuleCollider::SetRadius(float radius) {
    radius_ = std::max(radius, MinExtent);
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    height_ = std::max(height, 0.0f);
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape() const {
    float r = std::max(radius_, MinExtent);
    // Bullet's capsule height leaves out the caps: radius 0.5 and height 2 leave a cylinder of 1.
    // A height below two radii leaves 0, which is a sphere.
    float cylinder = std::max(height_ - 2 * r, 0.0f);
    switch (direction_) {
    case 0:
        return std::make_unique<btCapsuleShapeX>(r, cylinder);
    case 2:
        return std::make_unique<btCapsuleShapeZ>(r, cylinder);
    // SetDirection clamps the axis to 0..2, so this is the y axis.
    default:
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
}

void CapsuleCollider::ApplyScale(btCollisionShape& shape, Vector3 scale) const {
    float s[3] = {scale.x, scale.y, scale.z};
    float axial = s[direction_];
    // The other two axes, found by wrapping round, share the larger scale to keep the
    // cross-section circular. Along y with scale (2, 3, 1) the radial factor is 2, and Bullet
    // receives (2, 3, 2).
    float radial = std::max(s[(direction_ + 1) % 3], s[(direction_ + 2) % 3]);
    btVector3 scaling(radial, radial, radial);
    scaling[direction_] = axial;
    shape.setLocalScaling(scaling);
}

// ---- convex hull ---------------------------------------------------------------------------

void ConvexHullCollider::SetPoints(const std::vector<Vector3>& points) {
    points_ = points;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> ConvexHullCollider::BuildShape() const {
    // An empty cloud still has to yield a shape, since callers of Shape() use the result without a
    // null check.
    if (points_.empty()) {
        Log::Error("ConvexHullCollider::BuildShape(): \"" + GetNode().Name() +
                   "\" has no points; it collides as a tiny box");
        return std::make_unique<btBoxShape>(btVector3(MinExtent, MinExtent, MinExtent));
    }
    std::vector<btScalar> flat;
    flat.reserve(points_.size() * 3);
    for (const Vector3& p : points_) {
        flat.push_back(p.x);
        flat.push_back(p.y);
        flat.push_back(p.z);
    }
    // Bullet copies the points, so `flat` need not outlive this call.
    auto hull = std::make_unique<btConvexHullShape>(flat.data(), static_cast<int>(points_.size()),
                                                    static_cast<int>(3 * sizeof(btScalar)));
    // Drops points inside the hull, so the count tested next is that of real hull vertices and not
    // of the whole cloud.
    hull->optimizeConvexHull();
    if (hull->getNumPoints() > MaxHullVertices) {
        // The reduction samples the surface with the margin included; at 0 the reduced vertices
        // lie on the hull itself and are not pushed outward.
        hull->setMargin(0);
        btShapeHull reduced(hull.get());
        reduced.buildHull(0);
        // The stride is a whole btVector3, which has a fourth float as padding, unlike the tightly
        // packed triples above.
        auto simple = std::make_unique<btConvexHullShape>(&reduced.getVertexPointer()->getX(), reduced.numVertices(),
                                                          static_cast<int>(sizeof(btVector3)));
        hull = std::move(simple);
    }
    hull->setMargin(HullMargin);
    return hull;
}

std::vector<Vector3> ConvexHullCollider::HullVertices() const {
    // Builds a separate shape, so the answer is unscaled and available before the collider joins a
    // world. Without points the shape is a box, the cast below fails and the result is empty.
    auto shape = BuildShape();
    std::vector<Vector3> out;
    if (auto* hull = dynamic_cast<btConvexHullShape*>(shape.get()))
        for (int i = 0; i < hull->getNumPoints(); ++i)
            out.push_back(FromBt(hull->getUnscaledPoints()[i]));
    return out;
}

// ---- prefab fields -------------------------------------------------------------------------

TRAYFALL_COMPONENT(Collider) {
    // Prefab values pass through the setters, so they are clamped just like values set from code.
    type.Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger)
        .Property("center", &Collider::Center, &Collider::SetCenter)
        .Property("friction", &Collider::Friction, &Collider::SetFriction)
        .Property("bounciness", &Collider::Bounciness, &Collider::SetBounciness)
        .Property("rollingFriction", &Collider::RollingFriction, &Collider::SetRollingFriction);
}
TRAYFALL_COMPONENT(BoxCollider) {
    type.Base<Collider>().Property("size", &BoxCollider::Size, &BoxCollider::SetSize);
}
TRAYFALL_COMPONENT(SphereCollider) {
    type.Base<Collider>().Property("radius", &SphereCollider::Radius, &SphereCollider::SetRadius);
}
TRAYFALL_COMPONENT(CapsuleCollider) {
    type.Base<Collider>()
        .Property("radius", &CapsuleCollider::Radius, &CapsuleCollider::SetRadius)
        .Property("height", &CapsuleCollider::Height, &CapsuleCollider::SetHeight)
        .Property("direction", &CapsuleCollider::Direction, &CapsuleCollider::SetDirection);
}
TRAYFALL_COMPONENT(ConvexHullCollider) {
    type.Base<Collider>().Property("points", &ConvexHullCollider::Points, &ConvexHullCollider::SetPoints);
}

} // namespace engine
