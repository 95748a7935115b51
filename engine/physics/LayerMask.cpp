/*
 * Keeps one process-wide table of layer names and translates between names, indices and mask bits.
 * An empty string marks a free slot. Each access to the table takes the same mutex, and GetMask
 * gets its locking through NameToLayer.
 */
#include "engine/physics/LayerMask.h"

#include "engine/core/Log.h"

#include <array>
#include <mutex>

namespace engine {
namespace {
// 0 and 5 are the engine's own: everything that names no layer, and the UI.
std::array<std::string, LayerMask::Count>& Names() {
    // Built on first use, so code that runs during static initialization finds the engine's names
    // in place.
    static std::array<std::string, LayerMask::Count> names = [] {
        std::array<std::string, LayerMask::Count> n;
        n[0] = "Default";
        n[5] = "UI";
        return n;
    }();
    return names;
}
std::mutex& NamesMutex() {
    static std::mutex m;
    return m;
}
constexpr int FirstUserLayer = 8;
} // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so an empty name would otherwise match the first free
    // layer.
    if (name.empty())
        return -1;
    std::lock_guard lock(NamesMutex());
    auto& names = Names();
    for (int i = 0; i < Count; ++i)
        if (names[static_cast<size_t>(i)] == name)
            return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= Count)
        return {};
    std::lock_guard lock(NamesMutex());
    return Names()[static_cast<size_t>(layer)];
}

int LayerMask::Add(std::string_view name) {
    if (name.empty()) {
        Log::Error("LayerMask::Add(): a layer needs a name");
        return -1;
    }
    // NameToLayer locks the mutex itself and a std::mutex cannot be taken twice by one thread, so
    // this runs before the lock below.
    if (int existing = NameToLayer(name); existing >= 0)
        return existing;
    std::lock_guard lock(NamesMutex());
    auto& names = Names();
    // Free slots below 8 are passed over; only Define can name them.
    for (int i = FirstUserLayer; i < Count; ++i)
        if (names[static_cast<size_t>(i)].empty()) {
            names[static_cast<size_t>(i)] = std::string(name);
            return i;
        }
    Log::Error("LayerMask::Add(): no free layer for \"" + std::string(name) + "\"");
    return -1;
}

bool LayerMask::Define(int layer, std::string_view name) {
    if (layer < 0 || layer >= Count || name.empty()) {
        Log::Error("LayerMask::Define(): layer " + std::to_string(layer) + " cannot be named \"" + std::string(name) +
                   "\"");
        return false;
    }
    std::lock_guard lock(NamesMutex());
    auto& names = Names();
    // A name belongs to one layer at most: defining "Item" at 9 while 8 holds it clears 8.
    for (int i = 0; i < Count; ++i)
        if (i != layer && names[static_cast<size_t>(i)] == name)
            names[static_cast<size_t>(i)].clear();
    names[static_cast<size_t>(layer)] = std::string(name);
    return true;
}

uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    // "Default" and "UI" give 1 | 32 = 33; an unknown name yields -1, for which Bit returns 0.
    for (auto n : names)
        mask |= Bit(NameToLayer(n));
    return mask;
}

} // namespace engine
