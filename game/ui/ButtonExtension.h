// The one way screens attach click handlers to their buttons, so that every click also plays the
// click sound and a short vibration. The boot installs the two hooks before any window starts.
#pragma once

#include <functional>

namespace engine {
class Button;
}

class ButtonExtension {
public:
    // Set by the boot: the click sound and the click vibration. Either may be empty.
    static inline std::function<void()> onClickSoundAction;
    static inline std::function<void()> onClickVibratorAction;

    // Adds `onClick`, then the sound hook, then the vibration hook, as one listener of the
    // button's click. The hooks are read now: a listener added before the boot set them gets
    // neither. Returns the listener's id (for RemoveListener); 0 without a button.
    static int AddListener(engine::Button* btn, std::function<void()> onClick);
};
