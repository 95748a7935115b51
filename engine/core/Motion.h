// The player's wish for less motion on screen: one switch that every effect moving the screen for
// show reads. Under it a counter's punch and the window's shake are left out, flights of rewards
// and icons take a shorter time, and looping pulses (a button that breathes, a badge that floats)
// stand still. Motion that is play itself (items falling, flying into the tray) is not affected.
#pragma once

namespace engine::Motion {

// Share of its time a flight takes when motion is reduced.
inline constexpr float ReducedFlightShare = 0.5f;

bool Reduced();
void SetReduced(bool reduced);
// How long a flight of `seconds` lasts under the switch.
float FlightSeconds(float seconds);

} // namespace engine::Motion
