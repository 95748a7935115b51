// The size classes of the item table and the room an item has in a tray slot. Item models are
// made to their class's nominal extent (largest dimension, scene units); in the tray an item is
// scaled by its boxScaleRate, and trayfall-pack refuses one that would not fit its slot.
#pragma once

#include <array>

namespace ItemSizeClass {

inline constexpr int Small = 1;
inline constexpr int Medium = 2;
inline constexpr int Big = 3;
inline constexpr int Giant = 4;

// Largest dimension of a model of each class, index 1-4 (index 0 unused).
inline constexpr std::array<float, 5> NominalExtent{0.0f, 0.8f, 1.1f, 1.5f, 2.0f};

// Room for an item in a tray slot, and how far its placement may stray from the slot's centre.
inline constexpr float TraySlotExtent = 1.1f;
inline constexpr float TraySlotOffset = 0.3f;  // |boxPositionX|, |boxPositionZ|
inline constexpr float TraySlotLiftMin = 0.0f; // boxPositionY
inline constexpr float TraySlotLiftMax = 1.0f;

} // namespace ItemSizeClass
