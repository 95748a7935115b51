// Prefab field traits of the UI toolkit's enumerations (written by name in prefabs).
#pragma once

#include "engine/anim/EnumField.h"
#include "engine/render/Text.h"
#include "engine/render/UIDraw.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Selectable.h"

namespace engine {

TRAYFALL_ENUM_FIELD(UIImageType, "Simple", "Sliced", "Tiled", "Filled")
TRAYFALL_ENUM_FIELD(UIFillMethod, "Horizontal", "Vertical", "Radial90", "Radial180", "Radial360")
TRAYFALL_ENUM_FIELD(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
                    "LowerLeft", "LowerCenter", "LowerRight")
TRAYFALL_ENUM_FIELD(HorizontalWrapMode, "Wrap", "Overflow")
TRAYFALL_ENUM_FIELD(VerticalWrapMode, "Truncate", "Overflow")
TRAYFALL_ENUM_FIELD(FontStyle, "Normal", "Bold", "Italic", "BoldAndItalic")
TRAYFALL_ENUM_FIELD(RenderMode, "ScreenSpaceOverlay", "ScreenSpaceCamera", "WorldSpace")
TRAYFALL_ENUM_FIELD(CanvasScaler::ScaleMode, "ConstantPixelSize", "ScaleWithScreenSize")
TRAYFALL_ENUM_FIELD(CanvasScaler::ScreenMatchMode, "MatchWidthOrHeight", "Expand", "Shrink")
TRAYFALL_ENUM_FIELD(Selectable::Transition, "None", "ColorTint", "SpriteSwap")
TRAYFALL_ENUM_FIELD(Slider::Direction, "LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom")
TRAYFALL_ENUM_FIELD(InputField::ContentType, "Standard", "IntegerNumber", "DecimalNumber", "Alphanumeric",
                    "EmailAddress", "Password")
TRAYFALL_ENUM_FIELD(InputField::LineType, "SingleLine", "MultiLineNewline")
TRAYFALL_ENUM_FIELD(ContentSizeFitter::FitMode, "Unconstrained", "MinSize", "PreferredSize")
TRAYFALL_ENUM_FIELD(HorizontalOrVerticalLayoutGroup::Alignment, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
                    "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight")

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
