#include "app/AutoPlayer.h"

#include "game/board/Item.h"
#include "game/board/ItemManager.h"
#include "game/flow/GameController.h"
#include "game/screens/GameWindow.h"
#include "game/ui/UIManager.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

#include <map>

namespace {
constexpr float RayLength = 100;
} // namespace

std::optional<engine::Vector2> AutoPlayer::TapPoint(const Item& item) {
    engine::Camera* camera = engine::Camera::Main();
    if (!camera)
        return std::nullopt;
    engine::Vector3 p = camera->WorldToScreenPoint(item.GetTransform().Position());
    engine::Vector2 screen{p.x, p.y};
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

std::optional<engine::Vector2> AutoPlayer::GuideButton() {
    // Only a screen that exists already: asking for it would load it, bundles open or not.
    UIFrameWork::UIManager* ui = UIFrameWork::UIManager::Instance();
    if (!ui->allWindows.count(GameWindow::Name))
        return std::nullopt;
    auto* game = ui->GetWindow<GameWindow>(GameWindow::Name);
    if (!game || !game->IsShow())
        return std::nullopt;
    for (auto [guide, button] : {std::pair{game->gaGuideRemind.Get(), game->btnGuideRemind.Get()},
                                 std::pair{game->gaGuideFreeze.Get(), game->btnGuideFreeze.Get()}})
        if (guide && button && guide->ActiveInHierarchy())
            return ScreenCenter(button->GetNode());
    return std::nullopt;
}

Item* AutoPlayer::ChooseItem() {
    ItemManager* board = GameController::Instance()->itemManager.Get();
    if (!board)
        return nullptr;
    std::map<int, int> inTray, onBoard;
    for (const Item* cell : board->resultCells)
        ++inTray[cell->Id()];
    for (const Item* item : board->items)
        ++onBoard[item->Id()];
    // Best first: a kind the tray holds two of, then one of, then a kind the board holds three of.
    // A new kind only while the tray has room for all three.
    auto score = [&](int id) {
        int held = inTray.count(id) ? inTray[id] : 0;
        if (held == 2)
            return 3;
        if (held == 1)
            return 2;
        if (onBoard[id] >= 3 && board->resultCells.size() + 3 <= ItemManager::TraySize)
            return 1;
        return 0;
    };
    Item* best = nullptr;
    int bestScore = 0;
    for (Item* item : board->items) {
        if (!item->CanPlace())
            continue;
        int s = score(item->Id());
        if (s > bestScore && TapPoint(*item)) {
            best = item;
            bestScore = s;
        }
    }
    return best;
}

void AutoPlayer::Update() {
    engine::Runtime& rt = GetNode().GetRuntime();
    if (pressed_) {
        rt.InjectPointerUp(point_);
        pressed_ = false;
        return;
    }
    wait_ -= engine::Time::DeltaTime();
    if (wait_ > 0)
        return;
    if (auto guide = GuideButton()) {
        Press(*guide);
        return;
    }
    GameController* gc = GameController::Instance();
    ItemManager* board = gc->itemManager.Get();
    if (gc->State != GameState::Gaming || gc->isGameWindowCover || !board || board->isDropping ||
        board->isRemindingCellMoving)
        return;
    if (Item* item = ChooseItem())
        Press(*TapPoint(*item));
}

void AutoPlayer::Press(engine::Vector2 point) {
    point_ = point;
    GetNode().GetRuntime().InjectPointerDown(point_);
    pressed_ = true;
    wait_ = tapInterval;
}
