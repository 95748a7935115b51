/*
 * Keeps a node's local position, rotation and scale and derives its world matrix and world
 * rotation on demand. The local setters store a value and call MarkDirty, which flags the node and
 * its descendants. The next world read goes through LocalToWorldMatrix, which refreshes stale
 * ancestors before the node's own cache. World-space setters convert into the parent's space and
 * end in the local setters, and hierarchy calls are passed on to the node.
 */
#include "engine/core/Transform.h"

#include "engine/core/Node.h"

namespace engine {

// Reading the world matrix clears dirty_ alone, so a node whose hasChanged_ is still set gets
// walked again, together with its children.
void Transform::MarkDirty() {
    // A clean child implies a clean parent, so a dirty, changed node has dirty, changed descendants.
    if (dirty_ && hasChanged_) return;
    dirty_ = true;
    hasChanged_ = true;
    Node& node = GetNode();
    for (size_t i = 0; i < node.ChildCount(); ++i) node.Child(i)->GetTransform().MarkDirty();
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    MarkDirty();
}

void Transform::SetLocalRotation(Quaternion q) {
    // Normalising here keeps rounding errors from building up when rotations are composed
    // repeatedly, as Rotate does.
    localRotation_ = q.Normalized();
    MarkDirty();
}

void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    MarkDirty();
}

const Matrix4x4& Transform::LocalToWorldMatrix() const {
    if (dirty_) {
        Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        Transform* parent = Parent();
        if (parent) {
            // The parent call refreshes stale ancestors first, so a node does not turn clean under
            // a dirty parent. Rotation is composed separately because the matrix also carries
            // scale.
            world_ = parent->LocalToWorldMatrix() * local;
            worldRotation_ = (parent->Rotation() * localRotation_).Normalized();
        } else {
            world_ = local;
            worldRotation_ = localRotation_;
        }
        dirty_ = false;
    }
    return world_;
}

Vector3 Transform::Position() const {
    const Matrix4x4& m = LocalToWorldMatrix();
    return {m.m[12], m.m[13], m.m[14]};
}

void Transform::SetPosition(Vector3 world) {
    Transform* parent = Parent();
    SetLocalPosition(parent ? parent->InverseTransformPoint(world) : world);
}

Quaternion Transform::Rotation() const {
    // Called for its side effect of bringing worldRotation_ up to date.
    LocalToWorldMatrix();
    return worldRotation_;
}

void Transform::SetRotation(Quaternion world) {
    Transform* parent = Parent();
    // World rotation is parent times local, so the parent's inverse must stand on the left.
    SetLocalRotation(parent ? parent->Rotation().Inverse() * world : world);
}

Vector3 Transform::LossyScale() const {
    Transform* parent = Parent();
    return parent ? Vector3::Scale(parent->LossyScale(), localScale_) : localScale_;
}

void Transform::LookAt(Vector3 worldTarget, Vector3 up) {
    Vector3 f = (worldTarget - Position()).Normalized();
    // A target at the node's own position gives no direction, so the rotation stays as it is.
    if (f.SqrMagnitude() < Mathf::Epsilon) return;
    Vector3 r = Vector3::Cross(up, f).Normalized();
    // With up parallel to f there is no unique right axis, so the shortest arc from forward is
    // used.
    if (r.SqrMagnitude() < Mathf::Epsilon) {
        SetRotation(Quaternion::FromToRotation(Vector3::Forward(), f));
        return;
    }
    Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix with columns r, u, f to a quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    Quaternion q;
    float tr = m00 + m11 + m22;
    // Each branch divides by four times the component it takes from the square root, chosen large
    // enough to keep s away from zero. No rotation gives tr = 3, s = 4 and w = 1; a half turn
    // about y gives tr = -1 and takes the m11 branch with y = 1.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    SetRotation(q);
}

void Transform::ResetLocalPlacement() {
    // The fields are written directly so that the subtree is marked once, not three times.
    localPosition_ = Vector3::Zero();
    localRotation_ = Quaternion::Identity();
    localScale_ = Vector3::One();
    MarkDirty();
}

Transform* Transform::Parent() const {
    Node* p = GetNode().Parent();
    return p ? &p->GetTransform() : nullptr;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    return GetNode().SetParent(parent ? &parent->GetNode() : nullptr, worldPositionStays);
}

size_t Transform::ChildCount() const { return GetNode().ChildCount(); }

Transform* Transform::GetChild(size_t index) const {
    Node* c = GetNode().Child(index);
    return c ? &c->GetTransform() : nullptr;
}

int Transform::SiblingIndex() const { return GetNode().SiblingIndex(); }
void Transform::SetSiblingIndex(int index) { GetNode().SetSiblingIndex(index); }
void Transform::SetAsFirstSibling() { GetNode().SetAsFirstSibling(); }
void Transform::SetAsLastSibling() { GetNode().SetAsLastSibling(); }

Transform* Transform::Find(std::string_view path) const {
    Node* n = GetNode().Find(path);
    return n ? &n->GetTransform() : nullptr;
}

} // namespace engine
