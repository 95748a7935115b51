// Prefab field traits of the UI toolkit's small structures. (The traits of its enumerations, which
// prefabs write by name, sit beside each enumeration's class.)
#pragma once

#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Selectable.h"

namespace engine {

// Colour blocks and sprite states as JSON objects of their fields.
template <> struct FieldTraits<ColorBlock, void> {
    static void Read(ColorBlock& v, const Json& j, InstantiateContext& ctx, const std::string& where);
    static Json Write(const ColorBlock& v, const SerializeContext& ctx);
};
template <> struct FieldTraits<SpriteState, void> {
    static void Read(SpriteState& v, const Json& j, InstantiateContext& ctx, const std::string& where);
    static Json Write(const SpriteState& v, const SerializeContext& ctx);
};
template <> struct FieldTraits<RectOffset, void> {
    static void Read(RectOffset& v, const Json& j, InstantiateContext& ctx, const std::string& where);
    static Json Write(const RectOffset& v, const SerializeContext& ctx);
};

} // namespace engine
