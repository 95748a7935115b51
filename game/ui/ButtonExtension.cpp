/*
 * Joins a handler and copies of both hooks in one listener, testing each before its call because
 * an empty std::function throws when called.
 */
#include "game/ui/ButtonExtension.h"

#include "engine/ui/Selectable.h"

int ButtonExtension::AddListener(engine::Button* btn, std::function<void()> onClick) {
    if (!btn)
        return 0;
    return btn->onClick.AddListener(
        [onClick = std::move(onClick), sound = onClickSoundAction, vibrate = onClickVibratorAction] {
            if (onClick)
                onClick();
            if (sound)
                sound();
            if (vibrate)
                vibrate();
        });
}
