#include "app/AutoPlayer.h"

#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdController.h"
#include "game/rewards/ChestOpenWindow.h"
#include "game/rewards/PotWindow.h"
#include "game/rewards/TaskWindow.h"
#include "game/rewards/VideoShopWindow.h"
#include "game/screens/FailedWindow.h"
#include "game/screens/GameWindow.h"
#include "game/screens/MainWindow.h"
#include "game/screens/NetErrorWindow.h"
#include "game/screens/NetLoadingWindow.h"
#include "game/screens/RateUsWindow.h"
#include "game/screens/ReviveWindow.h"
#include "game/screens/SuccessWindow.h"
#include "game/tables/GameData.h"
#include "game/ui/UIManager.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

#include <cmath>
#include <fmt/format.h>

#include <algorithm>
#include <map>

using UIFrameWork::UIBaseWindow;
using UIFrameWork::UIManager;

namespace {

constexpr float RayLength = 100;
// A tapped window that shows no change within this many seconds may be tapped again (the tap met
// a screen whose input was switched off for a moment, say).
constexpr double TappedWindowPatience = 5.0;

// A window that exists already and is fully shown, or none: asking for a window that does not exist
// would load it, bundles open or not.
template <class T = UIBaseWindow> T* ShownWindow(const std::string& name) {
    UIManager* ui = UIManager::Instance();
    if (!ui->allWindows.count(name))
        return nullptr;
    auto* window = ui->GetWindow<T>(name);
    return window && window->DisplayState() == UIFrameWork::DisplayState::Show ? window : nullptr;
}

bool WindowUp(const std::string& name) {
    UIManager* ui = UIManager::Instance();
    return ui->allWindows.count(name) && ui->IsShowWindow(name);
}

// In the play area, as the drop left it: not flying to the tray, not in it.
bool InPlay(const Item& item) {
    return item.CanPlace() && item.GetNode().ActiveInHierarchy();
}

bool IsOnScreen(engine::Vector2 p) {
    engine::Camera* camera = engine::Camera::Main();
    if (!camera)
        return false;
    return p.x >= 0 && p.y >= 0 && p.x < camera->PixelWidth() && p.y < camera->PixelHeight();
}

} // namespace

// ---- what it sees --------------------------------------------------------------------------------

bool AutoPlayer::IsResting(const Item& item) {
    const engine::Rigidbody* body = item.itemRigidbody;
    if (!body || body->IsKinematic())
        return !item.IsMoving();
    return body->Velocity().Magnitude() < RestingSpeed && body->AngularVelocity().Magnitude() < RestingSpeed;
}

std::optional<engine::Vector2> AutoPlayer::TapPoint(const Item& item) {
    engine::Camera* camera = engine::Camera::Main();
    if (!camera || !item.GetNode().ActiveInHierarchy())
        return std::nullopt;
    engine::Vector3 p = camera->WorldToScreenPoint(item.GetTransform().Position());
    engine::Vector2 screen{p.x, p.y};
    if (p.z <= 0 || !IsOnScreen(screen) || engine::EventSystem::RaycastTop(screen))
        return std::nullopt;
    engine::Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray.origin, ray.direction, hit, RayLength, engine::LayerMask::GetMask({"Item"})))
        return std::nullopt;
    Item* top = hit.node ? hit.node->GetComponentInParent<Item>() : nullptr;
    if (top != &item)
        return std::nullopt;
    return screen;
}

engine::Vector2 AutoPlayer::ScreenCenter(const engine::Node& node) {
    auto* rect = dynamic_cast<engine::RectTransform*>(&node.GetTransform());
    if (!rect)
        return {};
    auto c = rect->GetWorldCorners(); // the UI's world is the screen, in pixels
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
}

std::optional<engine::Vector2> AutoPlayer::ButtonPoint(const engine::Button* button) {
    if (!button || !button->IsInteractable())
        return std::nullopt;
    engine::Vector2 point = ScreenCenter(button->GetNode());
    for (const engine::Node* n = engine::EventSystem::RaycastTop(point); n; n = n->Parent())
        if (n == &button->GetNode())
            return point;
    return std::nullopt;
}

std::optional<engine::Vector2> AutoPlayer::GuideButton() {
    auto* game = ShownWindow<GameWindow>(GameWindow::Name);
    if (!game)
        return std::nullopt;
    for (auto [guide, button] : {std::pair{game->gaGuideRemind.Get(), game->btnGuideRemind.Get()},
                                 std::pair{game->gaGuideFreeze.Get(), game->btnGuideFreeze.Get()}})
        if (guide && guide->ActiveInHierarchy())
            return ButtonPoint(button);
    return std::nullopt;
}

// A kind the tray holds two of is finished first, then one of, then a new kind is begun; a tap is
// safe when the visible items can complete its triple and the tray has the room for it. Only when
// nothing is safe does it take the kind closest to a triple that still leaves a slot free.
Item* AutoPlayer::ChooseItem() {
    if (Item* still = ChooseAmong(&IsResting))
        return still;
    // A person taps an item that only creeps along the floor rather than wait for it forever.
    return ChooseAmong(&IsCreeping);
}

bool AutoPlayer::IsCreeping(const Item& item) {
    const engine::Rigidbody* body = item.itemRigidbody;
    if (!body || body->IsKinematic())
        return !item.IsMoving();
    engine::Vector3 v = body->Velocity();
    return std::abs(v.y) < RestingSpeed && engine::Vector3{v.x, 0, v.z}.Magnitude() < CreepingSpeed &&
           body->AngularVelocity().Magnitude() < CreepingTurn;
}

Item* AutoPlayer::ChooseAmong(bool (*still)(const Item&)) {
    ItemManager* board = GameController::Instance()->itemManager.Get();
    if (!board)
        return nullptr;
    std::map<int, int> inTray;
    for (const Item* cell : board->resultCells)
        ++inTray[cell->Id()];
    std::map<int, std::vector<Item*>> visible;
    for (Item* item : board->items)
        if (item->CanPlace() && still(*item) && TapPoint(*item))
            visible[item->Id()].push_back(item);
    int free = static_cast<int>(ItemManager::TraySize - board->resultCells.size());
    Item* best = nullptr;
    int bestNeed = 4;
    Item* fallback = nullptr;
    int fallbackHave = 0;
    for (auto& [id, items] : visible) {
        int held = inTray.count(id) ? inTray[id] : 0;
        int need = 3 - held; // taps to a triple
        int seen = static_cast<int>(items.size());
        if (seen >= need && free >= need && need < bestNeed) {
            best = items.front();
            bestNeed = need;
        }
        // A tap that does not close a triple must leave a slot free.
        if (free > 1 && held + seen > fallbackHave) {
            fallback = items.front();
            fallbackHave = held + seen;
        }
    }
    return best ? best : fallback;
}

std::vector<const Item*> AutoPlayer::UnderOthers() {
    engine::Camera* camera = engine::Camera::Main();
    ItemManager* board = GameController::Instance()->itemManager.Get();
    if (!camera || !board)
        return {};
    struct Seen {
        int points = 0;  // grid points where it lies
        int covered = 0; // of those, where another item lies in front of it
    };
    std::map<const Item*, Seen> seen;
    for (const Item* item : board->items)
        if (InPlay(*item))
            seen[item];
    uint32_t mask = engine::LayerMask::GetMask({"Item"});
    float step = camera->PixelWidth() / CoverGridColumns;
    std::vector<const Item*> along; // the items one ray meets, nearest first (an item may have several colliders)
    for (float y = step / 2; y < camera->PixelHeight(); y += step)
        for (float x = step / 2; x < camera->PixelWidth(); x += step) {
            engine::Ray ray = camera->ScreenPointToRay({x, y, 0});
            along.clear();
            for (const engine::RaycastHit& hit :
                 engine::Physics::RaycastAll(ray.origin, ray.direction, RayLength, mask)) {
                const Item* item = hit.node ? hit.node->GetComponentInParent<Item>() : nullptr;
                if (seen.count(item) && std::find(along.begin(), along.end(), item) == along.end())
                    along.push_back(item);
            }
            for (size_t i = 0; i < along.size(); ++i) {
                Seen& s = seen[along[i]];
                ++s.points;
                if (i > 0)
                    ++s.covered;
            }
        }
    std::vector<const Item*> under;
    for (const auto& entry : seen)
        if (entry.second.points > 0 && entry.second.covered >= CoveredPart * entry.second.points)
            under.push_back(entry.first);
    return under;
}

double AutoPlayer::CoveredShare() {
    ItemManager* board = GameController::Instance()->itemManager.Get();
    if (!board)
        return 0;
    size_t inPlay =
        std::count_if(board->items.begin(), board->items.end(), [](const Item* item) { return InPlay(*item); });
    return inPlay ? static_cast<double>(UnderOthers().size()) / static_cast<double>(inPlay) : 0.0;
}

std::string AutoPlayer::Sight() {
    std::string text;
    for (UIFrameWork::UIIBaseWindow* window : UIManager::Instance()->showWindows) {
        if (!text.empty())
            text += ", ";
        text += fmt::format("{} ({})", UIFrameWork::WindowClassName(window), ToString(window->DisplayState()));
    }
    return text.empty() ? "no window" : text;
}

// ---- what it does --------------------------------------------------------------------------------

void AutoPlayer::Update() {
    engine::Runtime& rt = GetNode().GetRuntime();
    if (pressed_) {
        if (!onlyWatches)
            rt.InjectPointerUp(point_);
        pressed_ = false;
        return;
    }
    WatchTappedWindow();
    wait_ -= engine::Time::UnscaledDeltaTime();
    if (wait_ > 0 || finished_)
        return;
    waitingForEnergy_ = false; // until this frame's look at the main screen finds it so
    if (auto point = NextTap())
        Press(*point);
}

std::optional<engine::Vector2> AutoPlayer::NextTap() {
    // Nothing to tap while an ad covers the screen or a request is under way.
    if (AdController::IsInterstitialAdPlaying() || AdController::IsRewardedAdPlaying() ||
        WindowUp(NetLoadingWindow::Name))
        return std::nullopt;
    if (auto* error = ShownWindow<NetErrorWindow>(NetErrorWindow::Name))
        return TapButton(*error, error->btnRetry.Get());
    if (auto* rate = ShownWindow<RateUsWindow>(RateUsWindow::Name))
        return TapButton(*rate, rate->btnClose.Get());
    // The in-game screen offers a prop for a video when the last one is used: no props for the bot.
    if (auto* shop = ShownWindow<VideoShopWindow>("VideoShopWindow");
        shop && shop->rewardInfo.type != PropType::Strength)
        return TapButton(*shop, shop->btnClose.Get());
    if (run_)
        if (auto point = ScreenTap())
            return point;
    return InGameTap();
}

std::optional<engine::Vector2> AutoPlayer::InGameTap() {
    if (auto guide = GuideButton())
        return guide;
    GameController* gc = GameController::Instance();
    ItemManager* board = gc->itemManager.Get();
    if (gc->State != GameState::Gaming || gc->isGameWindowCover || !board || board->isDropping ||
        board->isRemindingCellMoving || !ShownWindow(GameWindow::Name))
        return std::nullopt;
    if (Item* item = ChooseItem())
        return TapPoint(*item);
    return std::nullopt;
}

void AutoPlayer::WatchTappedWindow() {
    if (!tappedWindow_)
        return;
    bool changed = tappedWindow_->DisplayState() != UIFrameWork::DisplayState::Show ||
                   UIManager::Instance()->ShowedPopupCount() != tappedPopups_ ||
                   engine::Time::UnscaledTimeSinceStart() > tappedUntil_;
    if (changed)
        tappedWindow_ = nullptr;
}

std::optional<engine::Vector2> AutoPlayer::TapButton(UIBaseWindow& window, const engine::Button* button) {
    UIManager* ui = UIManager::Instance();
    if (&window == tappedWindow_)
        return std::nullopt;
    // The screen's input is off while its stars fly: a player waits for them.
    engine::EventSystem* events = ui->EventSystem();
    if (events && !events->IsActiveAndEnabled())
        return std::nullopt;
    auto point = ButtonPoint(button);
    if (!point)
        return std::nullopt;
    tappedWindow_ = &window;
    tappedPopups_ = ui->ShowedPopupCount();
    tappedUntil_ = engine::Time::UnscaledTimeSinceStart() + TappedWindowPatience;
    return point;
}

// The screens around the levels, top first: a popup over a result screen before the screen.
std::optional<engine::Vector2> AutoPlayer::ScreenTap() {
    if (auto* chest = ShownWindow<ChestOpenWindow>("ChestOpenWindow"))
        return TapButton(*chest, chest->btnClaim.Get());
    if (auto* pot = ShownWindow<PotWindow>("PotWindow"))
        return TapButton(*pot, pot->btnClose.Get());
    // Opened by the task guide of the main screen: nothing there is needed to go on.
    if (auto* tasks = ShownWindow<TaskWindow>("TaskWindow"))
        return TapButton(*tasks, tasks->btnClose.Get());
    if (auto* shop = ShownWindow<VideoShopWindow>("VideoShopWindow")) {
        if (UserInfo::DailyADStrength > 0 && AdController::IsRewardedAdReady())
            return TapButton(*shop, shop->btnWatchVideo.Get());
        // No video to watch now (the day's are used, or none has loaded): close and wait.
        return TapButton(*shop, shop->btnClose.Get());
    }
    // A revive would hide a lost level: the bot declines it, and the level counts as lost.
    for (const char* name : {"TimeOutWindow", "BoxOutWindow"})
        if (auto* revive = ShownWindow<ReviveWindow>(name))
            return TapButton(*revive, revive->btnClose.Get());
    int level = PlayerData::CurLevel().Value();
    auto* failed = ShownWindow<FailedWindow>(FailedWindow::Name);
    auto* success = ShownWindow<SuccessWindow>(SuccessWindow::Name);
    const UIBaseWindow* result = failed ? static_cast<UIBaseWindow*>(failed) : success;
    if (result && result != resultShown_)
        ++played_;
    resultShown_ = result;
    if (!failed)
        lossCounted_ = false;
    if (failed) {
        if (!lossCounted_) {
            lossCounted_ = true;
            if (lossesLevel_ != level)
                losses_ = 0;
            lossesLevel_ = level;
            ++losses_;
        }
        if (losses_ < run_->attempts)
            return TapButton(*failed, failed->btnRestart.Get());
        if (gaveUp_.empty())
            gaveUp_ = fmt::format("level {} lost {} times", level, losses_);
        return TapButton(*failed, failed->btnHome.Get());
    }
    if (success) {
        if (!success->gaButton || !success->gaButton->ActiveInHierarchy())
            return std::nullopt;
        return TapButton(*success, success->btnHome.Get());
    }
    if (auto* main = ShownWindow<MainWindow>("MainWindow"); main && UIManager::Instance()->ShowedPopupCount() == 0)
        return MainScreenTap(*main);
    return std::nullopt;
}

std::optional<engine::Vector2> AutoPlayer::MainScreenTap(MainWindow& main) {
    int level = PlayerData::CurLevel().Value();
    int levels = static_cast<int>(GameData::LevelInfoDic().size());
    bool pastRange = level > run_->last || level > levels;
    if (run_->plays > 0 && played_ < run_->plays && pastRange && gaveUp_.empty()) {
        PlayerData::CurLevel().SetValue(run_->first);
        level = run_->first;
        pastRange = false;
    }
    if (!gaveUp_.empty() || pastRange || (run_->plays > 0 && played_ >= run_->plays)) {
        finished_ = true;
        return std::nullopt;
    }
    // Without energy, and without a video to buy it (the day's are used, or none has loaded), the
    // player waits for it to regenerate.
    // The start button was pressed: the energy it spent is on its way to the level.
    if (&main == tappedWindow_)
        return std::nullopt;
    if (UserInfo::N1 == 0 && UserInfo::Strength <= 0 &&
        (UserInfo::DailyADStrength <= 0 || !AdController::IsRewardedAdReady())) {
        if (!notedWait_)
            Note(fmt::format("no energy and no energy video to watch: waiting for energy (next in {} s)",
                             static_cast<int64_t>(UserInfo::LeftRecoverStrengthMilliseconds / 1000)));
        notedWait_ = true;
        waitingForEnergy_ = true;
        return std::nullopt;
    }
    notedWait_ = false;
    // The task guide covers the screen until its button is pressed.
    if (main.guideTask && main.guideTask->ActiveInHierarchy())
        return TapButton(main, main.btnGuideTask.Get());
    // Without energy the start button opens the video shop, which offers energy for a video.
    return TapButton(main, main.btnStart.Get());
}

void AutoPlayer::Press(engine::Vector2 point) {
    point_ = point;
    if (!onlyWatches)
        GetNode().GetRuntime().InjectPointerDown(point_);
    pressed_ = true;
    wait_ = tapInterval;
    ++taps_;
}

void AutoPlayer::Note(const std::string& what) {
    engine::Log::Info("AutoPlayer: " + what);
}
