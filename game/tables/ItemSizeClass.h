// The size classes of the item table (its itemSize column, the second number of a drop-order
// token) and the room an item has in a tray slot: the one place that names the classes, their
// range and their order, for the composer, the content tool's table check and the model step.
// Item models are made to their class's nominal extent (largest dimension, scene units); in the
// tray an item is scaled by its boxScaleRate, and trayfall-pack refuses one that would not fit its
// slot.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ItemSizeClass {

inline constexpr int Small = 1;
inline constexpr int Medium = 2;
inline constexpr int Big = 3;
inline constexpr int Giant = 4;

// Every class, smallest first: the order in which a level's kinds are drawn and listed.
inline constexpr std::array<int, 4> All{Small, Medium, Big, Giant};

// Tables indexed by the class number itself hold this many entries (index 0 unused).
inline constexpr size_t IndexCount = Giant + 1;

constexpr bool IsValid(int sizeClass) {
    return sizeClass >= Small && sizeClass <= Giant;
}

// "small", "medium", "big", "giant"; "unknown" for a number that is no class.
constexpr std::string_view Name(int sizeClass) {
    constexpr std::array<std::string_view, 4> names{"small", "medium", "big", "giant"};
    return IsValid(sizeClass) ? names[static_cast<size_t>(sizeClass - Small)] : std::string_view("unknown");
}

// The range for messages: "1-4".
inline std::string Range() {
    return std::to_string(Small) + "-" + std::to_string(Giant);
}

// The names in order for messages: "small, medium, big, giant".
inline std::string NameList() {
    std::string list;
    for (int sizeClass : All)
        list += (list.empty() ? "" : ", ") + std::string(Name(sizeClass));
    return list;
}

// Largest dimension of a model of each class, indexed by the class (index 0 unused). A small kind
// is 48 pixels long on a 540 x 960 screen (50 pixels a unit): a finger's target.
inline constexpr std::array<float, IndexCount> NominalExtent{0.0f, 0.96f, 1.1f, 1.5f, 2.0f};

// The visible well of a tray slot (its diameter, the scene's tray model), how much of it an item
// fills as it spins there, and the height of the well's floor above the slot's origin: the
// models step fits every kind's tray pose to them.
inline constexpr float TraySlotDiameter = 1.24f;
inline constexpr float TraySlotFill = 0.84f;
inline constexpr float TraySlotFloor = 0.06f;

// Room for an item in a tray slot (the well), and how far its placement may stray from the slot's
// centre.
inline constexpr float TraySlotExtent = TraySlotDiameter;
inline constexpr float TraySlotOffset = 0.3f;  // |boxPositionX|, |boxPositionZ|
inline constexpr float TraySlotLiftMin = 0.0f; // boxPositionY
inline constexpr float TraySlotLiftMax = 1.0f;

} // namespace ItemSizeClass
