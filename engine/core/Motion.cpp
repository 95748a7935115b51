/*
 * Keeps one process-wide flag, off at start; while on, FlightSeconds turns 0.8 seconds into 0.4.
 */
#include "engine/core/Motion.h"

namespace engine::Motion {
namespace {
bool reduced = false;
}

bool Reduced() { return reduced; }

void SetReduced(bool value) { reduced = value; }

float FlightSeconds(float seconds) { return reduced ? seconds * ReducedFlightShare : seconds; }

} // namespace engine::Motion
