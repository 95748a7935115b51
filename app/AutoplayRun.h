// trayfall --autoplay without --level: the player program plays the game from the loading screen
// on, level after level, through the main screen and the result screens (AutoPlayer), and each end
// of a level prints its line with the taps (LevelReport). At the end the run is judged: a level of
// the range counts by its first attempt, lost, or won with less than the asked share of its time
// left ("tight"); a level the run never reached counts as well.
//
// A run starts where the save stands: the player's next level (CurLevel). Levels before the range
// are played to reach it, as a player would have to; a save already past the range's first level
// is refused, since the levels behind it cannot be played again.
#pragma once

#include "app/LevelReport.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class AutoPlayer;

struct LevelRange {
    int first = 1;
    int last = 1;
};

// "A-B" or a single level "N"; none, with `error`, for anything else or a range the tables do not
// hold (`levelCount` levels).
std::optional<LevelRange> ParseLevelRange(const std::string& text, int levelCount, std::string& error);

struct AutoplayVerdict {
    int played = 0;                 // levels of the range with an ending
    std::vector<LevelEnding> lost;  // first attempts that were lost
    std::vector<LevelEnding> tight; // first attempts won with too little time left
    std::vector<int> notReached;    // levels of the range without an ending
    bool Passed() const { return lost.empty() && tight.empty() && notReached.empty(); }
};

// Judges the endings of a run over `range`; `minTimeLeft` is the share of a level's time (0 to 1)
// a win must leave.
AutoplayVerdict JudgeRun(const std::vector<LevelEnding>& endings, LevelRange range, double minTimeLeft);

// "autoplay: levels A-B: …" and the levels that failed, one list per kind.
void PrintVerdict(std::ostream& out, const AutoplayVerdict& verdict, LevelRange range, double minTimeLeft,
                  double wallSeconds, const std::string& gaveUp);

// Puts the player and the level report into the current runtime's scene; `plays` > 0 makes a soak
// of that many levels (AutoPlayer::Run); `onEnding` runs at each end of a level.
struct AutoplayRun {
    AutoPlayer* player = nullptr;
    LevelReport* report = nullptr;
};
AutoplayRun StartAutoplayRun(LevelRange range, int plays, std::ostream& out,
                             std::function<void(const LevelEnding&)> onEnding = {});
