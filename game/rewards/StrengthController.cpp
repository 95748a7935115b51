#include "game/rewards/StrengthController.h"

#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "game/net/UserInfo.h"

#include <cmath>

void StrengthController::CheckAddStrength() {
    if (UserInfo::Strength >= UserInfo::MaxStrength) return;
    if (addStrengthCo) StopRoutine(addStrengthCo);
    addStrengthCo = {};
    // The countdown may end inside StartRoutine (no time left) and start the next one itself; the
    // handle kept is then that one's, not the finished one's.
    uint64_t mine = ++starts_;
    engine::RoutineHandle started = StartRoutine(AddStrengthCo());
    if (starts_ == mine) addStrengthCo = started;
}

engine::Routine StrengthController::AddStrengthCo() {
    while (UserInfo::LeftRecoverStrengthMilliseconds > 0) {
        co_await engine::EndOfFrame();
        UserInfo::LeftRecoverStrengthMilliseconds -= engine::Time::UnscaledDeltaTime() * 1000.0;
    }
    if (UserInfo::Strength < UserInfo::MaxStrength) {
        UserInfo::Strength += 1;
        // The overshoot below 0 is dropped: the next point takes the full interval.
        UserInfo::LeftRecoverStrengthMilliseconds = static_cast<double>(UserInfo::RecoverStrengthMilliseconds);
        // An interval the server gave as 0 or less would add every point up to the ceiling at once,
        // one nested restart per point; such points come one a frame instead.
        if (UserInfo::LeftRecoverStrengthMilliseconds <= 0 && UserInfo::Strength < UserInfo::MaxStrength)
            co_await engine::EndOfFrame();
    }
    addStrengthCo = {};
    ++starts_;
    CheckAddStrength();
}

void StrengthController::UpdateCurTime() {
    if (!updateCurTime) return;
    // Whole milliseconds go to the clock; the fraction waits for the next frame.
    curTimeRemainder_ += engine::Time::UnscaledDeltaTime() * 1000.0;
    auto whole = static_cast<int64_t>(std::floor(curTimeRemainder_));
    UserInfo::CurTime += whole;
    curTimeRemainder_ -= static_cast<double>(whole);
}

void StrengthController::Update() { UpdateCurTime(); }

TRAYFALL_COMPONENT(StrengthController) {}
