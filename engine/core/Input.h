// The pointer (mouse or first touch), keys and text typed this frame, as the platform reported
// them. Headless runs script them through the same calls.
#pragma once

#include "engine/core/Math.h"

#include <string>
#include <vector>

namespace engine {

enum class Key { None, Back, Enter, Backspace, Delete, Left, Right, Home, End, Tab, Escape, F1 };

struct InputState {
    Vector2 pointerPosition;  // screen pixels, origin bottom-left
    bool pointerHeld = false;
    bool pointerPressed = false;  // went down this frame
    bool pointerReleased = false; // went up this frame
    std::string textTyped;        // UTF-8 text entered this frame
    std::vector<Key> keysPressed; // this frame

    // Called by the platform (or a test) before the frame's events.
    void BeginFrame();
    void PointerDown(Vector2 screen);
    void PointerMove(Vector2 screen);
    void PointerUp(Vector2 screen);
    void KeyPressed(Key key) { keysPressed.push_back(key); }
    void TextInput(const std::string& utf8) { textTyped += utf8; }
    bool WasPressed(Key key) const;
};

namespace Input {
InputState& State();
Vector2 PointerPosition();
bool GetMouseButton();     // held
bool GetMouseButtonDown(); // pressed this frame
bool GetMouseButtonUp();   // released this frame
bool GetKeyDown(Key key);
} // namespace Input

} // namespace engine
