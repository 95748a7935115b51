/*
 * Turns a typed level range into numbers, puts a player and a level report on one node, and grades
 * and prints the endings that come of it. StartAutoplayRun only sets the run up: endings arrive
 * later through its callback, and they must reach JudgeRun in the order they happened, because the
 * first ending of a level is taken as its first attempt. PrintVerdict repeats the range and time
 * share beside counts that JudgeRun worked out from them, so both need the same values.
 */
#include "app/AutoplayRun.h"

#include "app/AutoPlayer.h"
#include "engine/core/Node.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <ostream>
#include <set>

namespace {

// from_chars stops at the first character that doesn't fit, so comparing the end pointer is what
// refuses "12x". A leading space or plus sign and a number too large for int fail through the
// error code.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string LevelList(const std::vector<LevelEnding>& endings, bool withTime) {
    std::string text;
    for (const LevelEnding& e : endings) {
        if (!text.empty())
            text += ", ";
        text += withTime ? fmt::format("{} ({} of {} s left)", e.level, static_cast<int>(e.timeLeft),
                                       static_cast<int>(e.levelTime))
                         : std::to_string(e.level);
    }
    return text;
}

} // namespace

std::optional<LevelRange> ParseLevelRange(const std::string& text, int levelCount, std::string& error) {
    size_t dash = text.find('-');
    // Without a dash, substr up to npos keeps the whole text, so "7" becomes 7-7. "-5" has nothing
    // before its dash and is refused; "2--3" gives -3 as the last level, which is below the first.
    auto first = WholeNumber(std::string_view(text).substr(0, dash));
    auto last = dash == std::string::npos ? first : WholeNumber(std::string_view(text).substr(dash + 1));
    if (!first || !last || *first < 1 || *last < *first) {
        error = fmt::format("{} is not a range of levels such as 1-{} (the first level no later than the last)", text,
                            levelCount);
        return std::nullopt;
    }
    if (*last > levelCount) {
        error = fmt::format("no level {} (the table has levels 1-{})", *last, levelCount);
        return std::nullopt;
    }
    return LevelRange{*first, *last};
}

AutoplayVerdict JudgeRun(const std::vector<LevelEnding>& endings, LevelRange range, double minTimeLeft) {
    AutoplayVerdict verdict;
    std::set<int> seen;
    for (const LevelEnding& e : endings) {
        if (e.level < range.first || e.level > range.last || !seen.insert(e.level).second)
            continue; // outside the range, or not the first attempt
        ++verdict.played;
        // The limit itself passes: with a share of 0.25 and a 200 s level, a win with 50 s left is
        // fine and one with 49.9 s is tight.
        if (!e.won)
            verdict.lost.push_back(e);
        else if (e.timeLeft < minTimeLeft * e.levelTime)
            verdict.tight.push_back(e);
    }
    for (int level = range.first; level <= range.last; ++level)
        if (!seen.count(level))
            verdict.notReached.push_back(level);
    return verdict;
}

void PrintVerdict(std::ostream& out, const AutoplayVerdict& verdict, LevelRange range, double minTimeLeft,
                  double wallSeconds, const std::string& gaveUp) {
    // Rounded, not cut: 0.29 * 100 comes out just under 29 in floating point.
    out << fmt::format("autoplay: levels {}-{}: {} played, {} lost, {} tight (won with under {} % of the time left), "
                       "{} not reached, {:.1f} s\n",
                       range.first, range.last, verdict.played, verdict.lost.size(), verdict.tight.size(),
                       std::lround(minTimeLeft * 100), verdict.notReached.size(), wallSeconds);
    if (!verdict.lost.empty())
        out << "autoplay: lost: " << LevelList(verdict.lost, false) << "\n";
    if (!verdict.tight.empty())
        out << "autoplay: tight: " << LevelList(verdict.tight, true) << "\n";
    if (!verdict.notReached.empty())
        out << fmt::format("autoplay: not reached: {}-{}\n", verdict.notReached.front(), verdict.notReached.back());
    if (!gaveUp.empty())
        out << "autoplay: gave up: " << gaveUp << "\n";
}

AutoplayRun StartAutoplayRun(LevelRange range, int plays, std::ostream& out,
                             std::function<void(const LevelEnding&)> onEnding) {
    engine::Node* node = engine::Node::Create("AutoPlayer");
    AutoplayRun run;
    AutoPlayer::Run levels;
    levels.first = range.first;
    levels.last = range.last;
    levels.plays = plays;
    run.player = node->AddComponent<AutoPlayer>(levels);
    // The report's callback outlives this function, so it copies the pointer and doesn't refer to
    // the local run.
    AutoPlayer* player = run.player;
    run.report = node->AddComponent<LevelReport>(out, [player] { return player->Taps(); });
    run.report->onEnding = std::move(onEnding);
    return run;
}
