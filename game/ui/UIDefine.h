// Kinds, states and constants of the window framework.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>

namespace UIFrameWork {

// The layer a window lives on.
enum class WindowType : int32_t { Normal = 0, Popup = 1, Top = 2 };
// What opening this window does to the others.
enum class DisplayType : int32_t { Cover = 0, FreezePopup = 1, FreezeAll = 2, HidePopup = 3, HideAll = 4 };
// The popup mask's look under this window.
enum class LucencyType : int32_t { Penetrate = 0, Lucency = 1, Translucence = 2, Impenetrable = 3 };
enum class DisplayState : int32_t { Null = 0, Showing = 1, Show = 2, Hiding = 3, Hide = 4, Freeze = 5 };
enum class ExistType : int32_t { Single = 0, Multi = 1, Repeat = 2 };

const char* ToString(DisplayState state);

// Tilt settings of a window (UpdateRoate).
struct RotateConfig {
    bool allowRotate = true;
    float rotateXSpeed = 1;
    float rotateYSpeed = 1;
    float maxRotationX = 180;
    float maxRotationY = 180;
};

// Names of the UI hierarchy's nodes and the popup mask's colours.
struct UIConstant {
    static constexpr const char* uiCamera = "UICamera";
    static constexpr const char* bgCanvas = "BGCanvas";
    static constexpr const char* uiCanvas = "UICanvas";
    static constexpr const char* uiNodes = "UINodes";
    static constexpr const char* uiNormal = "UINormal";
    static constexpr const char* uiPopup = "UIPopup";
    static constexpr const char* uiTop = "UITop";
    static constexpr const char* uiPopupMask = "UIPopupMask";
    static constexpr const char* uiTouchMask = "UITouchMask";
    static constexpr const char* PathUIRoot = "UIFramework";
    static constexpr const char* PathGuide = "GuideWindow";
    static constexpr engine::Color ColorLucency{1, 1, 1, 0};
    static constexpr engine::Color ColorTranslucence{0, 0, 0, 127.0f / 255.0f};
    static constexpr engine::Color ColorImpenetrable{0, 0, 0, 191.0f / 255.0f};
};

// A pair of 32-bit integers (the logical UI resolution).
struct Vector2Int {
    int32_t x = 0;
    int32_t y = 0;
    constexpr bool operator==(const Vector2Int&) const = default;
};

} // namespace UIFrameWork
