// A constant spin about one local axis, on game time (a spinner or a sunburst behind a reward).
#pragma once

#include "engine/anim/EnumField.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

class RotateAnimation : public engine::Component {
public:
    enum class Direction { Clockwise = 0, Anticlockwise = 1 };
    enum class Axis { X = 0, Y = 1, Z = 2 };

    float speed = 100; // degrees per second
    Direction direction = Direction::Clockwise;
    Axis axis = Axis::Z;
    engine::Ref<engine::Transform> tr; // its own node, taken on creation

    std::string TypeName() const override { return "RotateAnimation"; }
    void Awake() override;
    void Update() override;
};

namespace engine {
TRAYFALL_ENUM_FIELD(RotateAnimation::Direction, "Clockwise", "Anticlockwise")
TRAYFALL_ENUM_FIELD(RotateAnimation::Axis, "X", "Y", "Z")
} // namespace engine
