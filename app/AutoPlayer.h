// A player for demonstrations, benchmarks and tests: it plays the running level through the same
// scripted pointer a test drives, tapping what it can see the way a person would (finishing a pair
// in the tray first, then starting on a kind the board holds three of), one tap at a time, and it
// presses the prop a first-use guide points at.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <optional>

class Item;

class AutoPlayer : public engine::Component {
public:
    // Seconds of game time between two taps.
    float tapInterval = 0.3f;

    std::string TypeName() const override { return "AutoPlayer"; }
    void Update() override;

    // The item it would tap now, or none (nothing sensible to tap, or nothing visible).
    static Item* ChooseItem();
    // Where `item` is on the screen, when a tap there would hit it (and not something above it).
    static std::optional<engine::Vector2> TapPoint(const Item& item);
    // The middle of a UI node on the screen.
    static engine::Vector2 ScreenCenter(const engine::Node& node);
    // The button of the first-use guide now shown, if one is.
    static std::optional<engine::Vector2> GuideButton();

private:
    void Press(engine::Vector2 point);
    float wait_ = 0;
    bool pressed_ = false;
    engine::Vector2 point_;
};
