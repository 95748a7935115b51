/*
 * Turns the state of the game screen and the controller into one printed line and one stored
 * LevelEnding for each level that ends. Update polls every frame: while a level runs it keeps
 * `watched_` fresh, and once the level stops it passes the outcome to End. LookAtPile adds one
 * measurement of the pile along the way, only when taps are counted. `over_` keeps an ending from
 * being reported twice and makes the next running frame begin a fresh watch.
 */
#include "app/LevelReport.h"

#include "app/AutoPlayer.h"
#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/persistence/PlayerData.h"
#include "game/screens/GameWindow.h"
#include "game/screens/SuccessWindow.h"
#include "game/tables/GameData.h"
#include "game/ui/UIManager.h"

#include "engine/core/Runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ostream>

using UIFrameWork::UIManager;

void LevelReport::Update() {
    // Only screens that exist already: asking for one would load it, bundles open or not.
    UIManager* ui = UIManager::Instance();
    if (!ui->allWindows.count(GameWindow::Name))
        return;
    GameController* gc = GameController::Instance();
    auto* game = ui->GetWindow<GameWindow>(GameWindow::Name);
    if (game->IsShow() && !game->isGameSuccess && gc->State == GameState::Gaming) {
        if (over_ || watched_.level == 0) {
            watched_ = {};
            watched_.level = PlayerData::CurLevel().Value();
            watched_.levelTime = GameData::LevelTime(watched_.level);
            tapsAtStart_ = taps_ ? taps_() : 0;
            droppedAt_ = -1;
        }
        over_ = false;
        // Copied only while the level runs, so the ending keeps the last value seen in play,
        // whatever the countdown does afterwards.
        watched_.timeLeft = game->countDownTime;
        if (taps_)
            LookAtPile();
    }
    if (over_ || watched_.level == 0)
        return;
    auto* success =
        ui->allWindows.count(SuccessWindow::Name) ? ui->GetWindow<SuccessWindow>(SuccessWindow::Name) : nullptr;
    // The success screen is tested first, so a win is not taken for a loss if the controller is
    // clearing in the same frame.
    if (success && success->IsShow())
        End(true, success->starCount);
    else if (gc->State == GameState::Clearing)
        End(false, gc->starCount);
}

void LevelReport::LookAtPile() {
    // The tutorial's items are placed by hand, without a bag (and the board's ids are another level's).
    ItemManager* board = GameController::Instance()->itemManager.Get();
    // A share of 0 or more means the pile was already measured, so each watch measures it once.
    if (watched_.under >= 0 || watched_.level == 1 || !board || board->isDropping || board->createItemIds.empty())
        return;
    double now = engine::Time::TimeSinceStart();
    if (droppedAt_ < 0)
        droppedAt_ = now;
    bool settled = std::all_of(board->items.begin(), board->items.end(),
                               [](const Item* item) { return !item->CanPlace() || AutoPlayer::IsResting(*item); });
    // With the drop over at 10.0 s, a pile still moving at 11.9 s is left for a later frame; at
    // 12.0 s it is measured as it lies.
    if (!settled && now - droppedAt_ < SettleSeconds)
        return;
    watched_.items = static_cast<int>(board->createItemIds.size());
    watched_.under = AutoPlayer::CoveredShare();
}

void LevelReport::End(bool won, int stars) {
    over_ = true;
    LevelEnding ending = watched_;
    ending.won = won;
    ending.stars = stars;
    if (taps_)
        ending.taps = taps_() - tapsAtStart_;
    // Stored before the line and the callback, so a handler that asks for Endings() finds this one
    // included.
    endings_.push_back(ending);
    // Whole seconds, as the timer shows them.
    std::string line = fmt::format("level {}: {}, stars {}, time left {} s", ending.level, won ? "won" : "lost", stars,
                                   static_cast<int>(ending.timeLeft));
    if (ending.taps >= 0)
        line += fmt::format(" of {} s, taps {}", static_cast<int>(ending.levelTime), ending.taps);
    if (ending.under >= 0)
        line += fmt::format(", items {}, under {} %", ending.items, std::lround(ending.under * 100));
    out_ << line << "\n" << std::flush;
    if (onEnding)
        onEnding(ending);
}
