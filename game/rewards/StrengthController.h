// The client's own count of energy regeneration between server answers, so the energy displays stay
// live: while energy is below the ceiling, the time to the next point runs down by real frame time,
// and a point is added when it runs out. Every server answer that carries energy restarts it. It
// also advances the account's copy of the server clock once a sign-in has happened.
#pragma once

#include "engine/core/Routine.h"
#include "game/foundation/Singletons.h"

class StrengthController : public SingletonComponent<StrengthController> {
public:
    engine::RoutineHandle addStrengthCo; // the countdown in progress
    bool updateCurTime = false;          // set by the first sign-in

    std::string TypeName() const override { return "StrengthController"; }

    // Starts (or restarts) the countdown when energy is below the ceiling.
    void CheckAddStrength();
    // The per-frame clock step.
    void UpdateCurTime();
    void Update() override;

private:
    engine::Routine AddStrengthCo();
    uint64_t starts_ = 0;
    double curTimeRemainder_ = 0;
};
