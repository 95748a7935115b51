// trayfall --level N: once the boot has run, level N starts at once (the loading screen gives way
// to it as it would to the main screen) and the player is signed in meanwhile, as the loading
// screen would do, so the level's pass reaches the server and "next" spends energy. The level is
// played in the window, or by the automatic player (--autoplay), and ends on its result screen.
#pragma once

#include "engine/core/Component.h"

#include <iosfwd>
#include <string>

// Whether the tables hold `level`; otherwise `error` says which levels exist.
bool LevelExists(int level, std::string& error);

class LevelReport;

// Starts the level after the boot and reports on `out`: when it starts, when the bag has dropped
// everything, and one line each time a level ends (LevelReport: "level N: won, stars S, time left
// T s", or lost, at the time-out or full tray).
class LevelStarter : public engine::Component {
public:
    LevelStarter(int level, std::ostream& out, LevelReport& report) : level_(level), out_(out), report_(report) {}

    std::string TypeName() const override { return "LevelStarter"; }
    void Update() override;

    // A level has ended (won or lost) since the start.
    bool Ended() const { return Endings() > 0; }
    int Endings() const;

private:
    void Begin();
    void SignIn();

    int level_;
    std::ostream& out_;
    LevelReport& report_; // on the same node
    bool loadingBundles_ = false;
    bool started_ = false;
    bool reportedDrop_ = false;
    bool signingIn_ = false;
    double startedAt_ = 0;
};

// Puts the starter into the current runtime's scene; with `autoplay` a player plays the level.
LevelStarter* StartLevelAfterBoot(int level, std::ostream& out, bool autoplay = false);
