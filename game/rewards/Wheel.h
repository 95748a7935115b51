// The lucky wheel's disc: turns to a given sector after whole turns with a speed profile (speed up
// at `acceleratedSpeed`, cruise at `rotateSpeed`, slow down to no less than `minSpeed`) and always
// ends exactly on the sector's angle. The disc turns clockwise; sector i sits under the pointer at
// the z angle originRotate + i × (360 / sector count).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/RectTransform.h"

#include <functional>

class Wheel : public engine::Component {
public:
    engine::Ref<engine::RectTransform> wheelContent; // the rotating disc
    float originRotate = 0;       // degrees: z angle at which sector 0 sits under the pointer
    float acceleratedSpeed = 400; // degrees/s²
    float rotateSpeed = 800;      // degrees/s
    float minSpeed = 50;          // degrees/s, the slowest while slowing down

    // The spin in progress (or the last one).
    float finalLocalAngele = 0;
    float needRotateAngle = 0;
    float acceleratingAngle = 0;
    float speed = 0;
    float rotatedAngle = 0;

    std::string TypeName() const override { return "Wheel"; }

    // Turns to sector `index` of `rewardCount` after `circleCount` whole turns, then runs onRotateEnd.
    void Rotate(int index, int rewardCount, int circleCount, std::function<void()> onRotateEnd);
    bool IsRotating() const { return spinning_; }
    // The disc's z angle in degrees, in [0, 360).
    float DiscAngle() const;
    // The z angle at which sector `index` of `rewardCount` sits under the pointer.
    float SectorAngle(int index, int rewardCount) const;

private:
    engine::Routine RotateCo(int rewardIndex, int rewardCount, int circleCount, std::function<void()> onRotateEnd);
    void SetDiscAngle(float degrees);
    engine::RoutineHandle rotating_;
    bool spinning_ = false;
};
