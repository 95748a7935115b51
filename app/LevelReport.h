// The line a headless run prints when a level ends: "level N: won|lost, stars S, time left T s",
// with " of L s, taps K, items I, under U %" added when a player program plays: the level's time,
// its taps, the items the level dropped and the share of them that lay partly under another once
// the pile had settled after the drop (AutoPlayer::CoveredShare). It watches the in-game screen and
// the controller: a level runs while its screen is up and not yet won; it has ended when the
// success screen shows (won) or the controller clears the level at a time-out or a full tray
// (lost). A start, a restart or a revive begins a new watch.
#pragma once

#include "engine/core/Component.h"

#include <functional>
#include <iosfwd>
#include <vector>

struct LevelEnding {
    int level = 0;
    bool won = false;
    int stars = 0;
    float timeLeft = 0;  // seconds on the countdown when the level last ran
    float levelTime = 0; // the level's whole time in the tables
    int taps = -1;       // taps of the player program during the level; -1 when nobody counted
    int items = 0;       // items the bag dropped
    double under = -1;   // share of them lying partly under another after the drop; -1: not seen
};

class LevelReport : public engine::Component {
public:
    // `taps`, when given, counts the player program's taps so far.
    explicit LevelReport(std::ostream& out, std::function<int()> taps = {}) : out_(out), taps_(std::move(taps)) {}

    std::string TypeName() const override { return "LevelReport"; }
    void Update() override;

    // Every ending since the start, in order.
    const std::vector<LevelEnding>& Endings() const { return endings_; }
    // Runs at each ending, after its line.
    std::function<void(const LevelEnding&)> onEnding;

    // The pile is looked at once every item rests after the drop, or this long after it at most.
    static constexpr double SettleSeconds = 2.0;

private:
    void End(bool won, int stars);
    void LookAtPile();

    std::ostream& out_;
    std::function<int()> taps_;
    bool over_ = false; // the level being watched has ended
    LevelEnding watched_;
    int tapsAtStart_ = 0;
    double droppedAt_ = -1; // game time the drop of the watched level ended; -1 while it drops
    std::vector<LevelEnding> endings_;
};
