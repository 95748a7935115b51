// The debug console of a developer's run: `trayfall --console [PANEL]` creates it, visible from
// the first frame with PANEL open (the small frame-rate window when none is named), and the key F1
// hides and shows it. A normal run creates none of it: no GUI, no console, no key.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Input.h"

#include <optional>
#include <string>

class Cheat;
enum class DisplayWindowType;

// Sits on the console's root node, which stays active while the console itself is hidden.
class DebugConsole : public engine::Component {
public:
    static constexpr engine::Key ToggleKey = engine::Key::F1;

    // Hooks the GUI into the window and creates the console, shown with `panel` open.
    static Cheat* Start(DisplayWindowType panel);

    void Update() override;
};
