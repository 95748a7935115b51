/*
 * Spins a disc to a chosen sector with a coroutine that advances once per frame. Rotate replaces
 * any running spin and starts RotateCo, which works out the whole turn in advance, then picks
 * speeding up, cruising or slowing down by comparing rotatedAngle with acceleratingAngle.
 */
#include "game/rewards/Wheel.h"

#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"

#include <algorithm>
#include <cmath>

TRAYFALL_COMPONENT(Wheel) {
    type.Field("wheelContent", &Wheel::wheelContent)
        .Field("originRotate", &Wheel::originRotate)
        .Field("acceleratedSpeed", &Wheel::acceleratedSpeed)
        .Field("rotateSpeed", &Wheel::rotateSpeed)
        .Field("minSpeed", &Wheel::minSpeed);
}

float Wheel::DiscAngle() const {
    if (!wheelContent)
        return 0;
    // fmod keeps the sign, so -90 comes out as -90 and is lifted to 270 below.
    float z = std::fmod(wheelContent->LocalEulerAngles().z, 360.0f);
    return z < 0 ? z + 360.0f : z;
}

// With 7 sectors a step is 360 / 7 = 51, so sector 6 is at originRotate + 306.
float Wheel::SectorAngle(int index, int rewardCount) const {
    // Whole degrees per sector, as the sector art is laid out.
    return originRotate + static_cast<float>(360 / std::max(rewardCount, 1) * index);
}

void Wheel::SetDiscAngle(float degrees) {
    if (wheelContent)
        wheelContent->SetLocalEulerAngles({0, 0, degrees});
}

void Wheel::Rotate(int index, int rewardCount, int circleCount, std::function<void()> onRotateEnd) {
    // The replaced spin never runs its onRotateEnd.
    if (rotating_)
        StopRoutine(rotating_);
    spinning_ = true;
    rotating_ = StartRoutine(RotateCo(index, rewardCount, circleCount, std::move(onRotateEnd)));
}

engine::Routine Wheel::RotateCo(int rewardIndex, int rewardCount, int circleCount, std::function<void()> onRotateEnd) {
    finalLocalAngele = SectorAngle(rewardIndex, rewardCount);
    // The angle is tracked here rather than read back each frame: a rotation read back as Euler
    // angles wraps into [0, 360).
    float angle = DiscAngle();
    // From 0 to a sector at 90 with 8 turns: |90 - 2880 - 0| = 2790 degrees, travelled by lowering
    // the angle.
    needRotateAngle = std::fabs(finalLocalAngele - static_cast<float>(circleCount) * 360.0f - angle);
    speed = 0;
    rotatedAngle = 0;
    float reach = rotateSpeed * rotateSpeed * 0.5f / acceleratedSpeed; // the turn that reaches cruising speed
    // With the default speeds reach is 800 * 800 * 0.5 / 400 = 800 degrees; a turn of 1600 or less
    // has no cruise and splits in half.
    acceleratingAngle = 2 * reach < needRotateAngle ? reach : needRotateAngle * 0.5f;
    while (rotatedAngle < needRotateAngle) {
        co_await engine::EndOfFrame();
        float dt = engine::Time::DeltaTime();
        if (rotatedAngle < acceleratingAngle) {
            speed += acceleratedSpeed * dt;
        } else if (rotatedAngle > acceleratingAngle && rotatedAngle < needRotateAngle - acceleratingAngle) {
            speed = rotateSpeed;
        } else {
            // The floor keeps the disc moving until the loop can end.
            speed = std::max(speed - acceleratedSpeed * dt, minSpeed);
        }
        rotatedAngle += speed * dt;
        angle -= speed * dt;
        SetDiscAngle(angle);
    }
    // The last frame may overshoot, so the exact angle is set here.
    SetDiscAngle(finalLocalAngele);
    // Cleared first, so IsRotating() is already false inside the callback.
    spinning_ = false;
    if (onRotateEnd)
        onRotateEnd();
}
