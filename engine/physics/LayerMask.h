// Named collision layers. A node's layer (Node::Layer) is an index from 0 to 31; masks are sets of
// layers as bits. Names are process-wide: the game defines its layers once ("Item", ...) and every
// part refers to them by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
public:
    static constexpr int Count = 32;
    static constexpr uint32_t Everything = 0xFFFFFFFFu;

    // The index of a named layer, or -1 when no layer has that name.
    static int NameToLayer(std::string_view name);
    // The name of a layer, empty when it has none (or the index is outside 0..31).
    static std::string LayerToName(int layer);
    // The layer of that name, defining it at the first free index from 8 on when it is new.
    // Returns -1 (and logs) when all 32 layers are taken.
    static int Add(std::string_view name);
    // Names layer `layer` (replacing its old name); false when the index or the name is unusable.
    static bool Define(int layer, std::string_view name);
    // Bits of the named layers; unknown names add nothing.
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    static constexpr uint32_t Bit(int layer) { return layer >= 0 && layer < Count ? 1u << layer : 0u; }
};

} // namespace engine
