// Small scene builders shared by the physics tests.
#pragma once

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <cmath>
#include <string>
#include <vector>

namespace physics_test {

using namespace engine;

// A static box of `size` centred at `center`.
inline Node* StaticBox(const std::string& name, Vector3 center, Vector3 size, Node* parent = nullptr) {
    Node* n = Node::Create(name, parent);
    n->GetTransform().SetPosition(center);
    n->AddComponent<BoxCollider>()->SetSize(size);
    return n;
}

// A floor whose top face lies at y = 0.
inline Node* Floor(float thickness = 1.0f, float extent = 40.0f) {
    return StaticBox("Floor", {0, -thickness / 2, 0}, {extent, thickness, extent});
}

// Corners of an axis-aligned box (the simplest convex hull).
inline std::vector<Vector3> BoxPoints(Vector3 size) {
    std::vector<Vector3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(
            {(i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y, (i & 4 ? 0.5f : -0.5f) * size.z});
    return points;
}

// Points of a sphere-like cloud (many vertices, so the hull gets reduced).
inline std::vector<Vector3> BallPoints(float radius, int rings = 12, int segments = 16) {
    std::vector<Vector3> points;
    for (int r = 0; r <= rings; ++r) {
        float phi = Mathf::PI * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s < segments; ++s) {
            float theta = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
            points.push_back({radius * std::sin(phi) * std::cos(theta), radius * std::cos(phi),
                              radius * std::sin(phi) * std::sin(theta)});
        }
    }
    return points;
}

// A cylinder-like cloud standing on the y axis.
inline std::vector<Vector3> CanPoints(float radius, float height, int segments = 12) {
    std::vector<Vector3> points;
    for (int s = 0; s < segments; ++s) {
        float theta = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
        for (float y : {-height / 2, height / 2})
            points.push_back({radius * std::cos(theta), y, radius * std::sin(theta)});
    }
    return points;
}

inline Node* HullBody(const std::string& name, Vector3 position, std::vector<Vector3> points, Node* parent = nullptr) {
    Node* n = Node::Create(name, parent);
    n->GetTransform().SetPosition(position);
    n->AddComponent<Rigidbody>();
    n->AddComponent<ConvexHullCollider>()->SetPoints(std::move(points));
    return n;
}

inline Node* BoxBody(const std::string& name, Vector3 position, Vector3 size = {1, 1, 1}, Node* parent = nullptr) {
    Node* n = Node::Create(name, parent);
    n->GetTransform().SetPosition(position);
    n->AddComponent<Rigidbody>();
    n->AddComponent<BoxCollider>()->SetSize(size);
    return n;
}

} // namespace physics_test
