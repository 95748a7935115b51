/*
 * Turns pointer events into fields that can be polled during a frame, with the free functions
 * reading the state of the current Runtime.
 */
#include "engine/core/Input.h"

#include "engine/core/Runtime.h"

#include <algorithm>

namespace engine {

// Position and held state carry over between frames; only the edges, text and keys are dropped.
void InputState::BeginFrame() {
    pointerPressed = false;
    pointerReleased = false;
    textTyped.clear();
    keysPressed.clear();
}

void InputState::PointerDown(Vector2 screen) {
    pointerPosition = screen;
    pointerHeld = true;
    pointerPressed = true;
}

void InputState::PointerMove(Vector2 screen) { pointerPosition = screen; }

// pointerPressed stays set, so a tap that starts and ends within one frame reports both edges.
void InputState::PointerUp(Vector2 screen) {
    pointerPosition = screen;
    pointerHeld = false;
    pointerReleased = true;
}

bool InputState::WasPressed(Key key) const {
    return std::find(keysPressed.begin(), keysPressed.end(), key) != keysPressed.end();
}

namespace Input {
InputState& State() { return Runtime::Current().Input(); }
Vector2 PointerPosition() { return State().pointerPosition; }
bool GetMouseButton() { return State().pointerHeld; }
bool GetMouseButtonDown() { return State().pointerPressed; }
bool GetMouseButtonUp() { return State().pointerReleased; }
bool GetKeyDown(Key key) { return State().WasPressed(key); }
} // namespace Input

} // namespace engine
