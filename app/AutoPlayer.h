// The player program. It plays through the pointer a person uses — a press and a release at the
// screen point of what it taps — and sees what a person sees: the items that are visible and at
// rest, the windows that are fully shown and the buttons on top of them. It taps at a human pace,
// at most one tap per TapInterval seconds of game time, and never presses a prop of its own accord;
// a first-use guide, which lets the level go on only through its prop button, is pressed as a
// player must.
//
// It plays the level in play (trayfall --level N --autoplay), or, given a run, the whole game:
// from the main screen's start button into each level and back through the result screens'
// buttons, until the run's last level is won. Energy comes as a player gets it: the start button
// spends it; without it the video shop's video (the host's rewarded ad) buys more while the day's
// videos last, and after that the player waits on the main screen while it regenerates.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <optional>
#include <string>
#include <vector>

class Item;
class MainWindow;
namespace engine {
class Button;
}
namespace UIFrameWork {
class UIBaseWindow;
}

class AutoPlayer : public engine::Component {
public:
    // Seconds of game time (the frame clock) between two taps, at least.
    static constexpr float TapInterval = 0.6f;
    // An item moving slower than this (units per second, and radians per second turning) rests.
    static constexpr float RestingSpeed = 0.1f;
    // An item that neither rises nor falls and slides slower than this (units per second; turning
    // slower than CreepingTurn radians per second) only creeps: tapped when nothing rests.
    static constexpr float CreepingSpeed = 0.75f;
    static constexpr float CreepingTurn = 1.0f;

    // Levels to play from the main screen, first to last; a lost level is restarted from the
    // failed screen until it has been lost `attempts` times, and then the run gives up. With
    // `plays`, a soak: that many levels in all (wins and losses), the range over and over — after
    // its last level the save's next level is set back to its first, as a developer resets a save.
    struct Run {
        int first = 1;
        int last = 1;
        int attempts = 3;
        int plays = 0;
    };

    AutoPlayer() = default;
    explicit AutoPlayer(Run run) : run_(run) {}

    // Seconds between two taps: TapInterval, or slower (a test that needs a level lost).
    float tapInterval = TapInterval;
    // In a replay the player only looks: its taps are in the recording. It looks as it did in the run
    // (its looks are ray casts, which bring moved bodies up to date in the physics world, so they
    // are part of what the run did), and presses nothing.
    static inline bool onlyWatches = false;

    std::string TypeName() const override { return "AutoPlayer"; }
    void Update() override;

    int Taps() const { return taps_; }
    // The run has won its last level and is back on the main screen, or has given up.
    bool Finished() const { return finished_; }
    // On the main screen with nothing to do until energy has regenerated.
    bool WaitingForEnergy() const { return waitingForEnergy_; }
    // Why the run stopped before its last level; empty when it did not.
    const std::string& GaveUp() const { return gaveUp_; }

    // ---- what it sees (static, so tests ask the same questions) ----
    // The item it would tap now, or none: visible, resting items are the candidates; when none of
    // them will do, visible items that only creep.
    static Item* ChooseItem();
    // Whether `item` lies still (or is not under physics at all).
    static bool IsResting(const Item& item);
    // Whether `item` rests or only creeps along what it lies on.
    static bool IsCreeping(const Item& item);
    // Where `item` is on the screen, when a tap there would reach it: nothing of the UI and no other
    // item above it.
    static std::optional<engine::Vector2> TapPoint(const Item& item);
    // Where a tap presses `button` now: it is interactable and on top at its middle.
    static std::optional<engine::Vector2> ButtonPoint(const engine::Button* button);
    // The middle of a UI node on the screen.
    static engine::Vector2 ScreenCenter(const engine::Node& node);
    // The button of the first-use guide now shown, if one is.
    static std::optional<engine::Vector2> GuideButton();
    // The windows on the screen, bottom first, with their display states (for a run that stands still).
    static std::string Sight();
    // The share of the items in the play area (0 to 1) that lie partly under another, as the camera
    // sees them: looking along a grid of square cells, CoverGridColumns across the screen, another
    // item lies in front of it at CoveredPart or more of the cells where it lies.
    static double CoveredShare();
    // The items in the play area that lie partly under another, so seen.
    static std::vector<const Item*> UnderOthers();
    static constexpr int CoverGridColumns = 64;
    static constexpr double CoveredPart = 0.05;

private:
    // ChooseItem over the items `still` accepts.
    static Item* ChooseAmong(bool (*still)(const Item&));
    std::optional<engine::Vector2> NextTap();
    std::optional<engine::Vector2> InGameTap();
    std::optional<engine::Vector2> ScreenTap();
    std::optional<engine::Vector2> MainScreenTap(MainWindow& main);
    std::optional<engine::Vector2> TapButton(UIFrameWork::UIBaseWindow& window, const engine::Button* button);
    void WatchTappedWindow();
    void Press(engine::Vector2 point);
    void Note(const std::string& what);

    std::optional<Run> run_;
    float wait_ = 0;
    bool pressed_ = false;
    engine::Vector2 point_;
    int taps_ = 0;
    int played_ = 0; // results seen (success and failed screens)
    const UIFrameWork::UIBaseWindow* resultShown_ = nullptr;
    bool finished_ = false;
    std::string gaveUp_;
    int losses_ = 0;      // of the level now played
    int lossesLevel_ = 0; // which level `losses_` counts
    bool lossCounted_ = false;
    bool waitingForEnergy_ = false; // found so by the last look at the main screen
    bool notedWait_ = false;
    // A button of this window was tapped: its window's buttons wait until the window changes (hides,
    // or a popup comes over it), so one tap is not repeated while its effect is on its way.
    UIFrameWork::UIBaseWindow* tappedWindow_ = nullptr;
    int tappedPopups_ = 0;
    double tappedUntil_ = 0;
};
