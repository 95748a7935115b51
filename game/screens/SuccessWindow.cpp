/*
 * Runs the won popup as a chain of steps. Show banks the stars and fills the texts and bars with
 * the buttons hidden; ShowComplete starts the star flight and the delayed reveal of the buttons.
 * StarFlyCo turns UI input off, and CheckChest turns it on again and opens a chest or pot window
 * that is due. Home and next then leave the popup, next by way of an energy payment when
 * UserInfo::N1 is 0. Tween and network callbacks hold weak handles, since the window can be gone
 * before they run.
 */
#include "game/screens/SuccessWindow.h"

#include "game/board/UIInput.h"
#include "game/flow/GameController.h"
#include "game/foundation/ExtensionsText.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdHelper.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/ChestInfo.h"
#include "game/rewards/RewardInfo.h"
#include "game/screens/GameWindow.h"
#include "game/screens/ScreenKit.h"
#include "game/tables/GameData.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <algorithm>

using ScreenKit::SetActive;
using ScreenKit::SetText;
using UIFrameWork::UIManager;
using UIFrameWork::WindowParameter;

namespace {
// The flying stars: one every 0.1 s, each growing in 0.3 s and flying 0.5 s.
constexpr float StarInterval = 0.1f;
constexpr float StarGrowSeconds = 0.3f;
// Growth ends 0.2 s before landing. At full length, the last of ten stars leaves at 0.9 s and
// lands 1.4 s after the first one left.
constexpr float StarFlySeconds = 0.5f;
constexpr float StrengthFlySeconds = 0.6f;
// The level whose pass starts the guide to the task screen.
constexpr int TaskGuideLevel = 6;

// The star chest now being filled, or none when every star chest is taken.
const XlsxInfo::StarBoxInfo* CurrentStarChest() {
    const auto& rows = GameData::StarBoxInfoDic();
    auto it = rows.find(PlayerData::CurStarChestLevel().Value());
    return it == rows.end() ? nullptr : &it->second;
}
} // namespace

void SuccessWindow::Start() {
    ButtonExtension::AddListener(btnHome.Get(), [this] { OnClickHome(); });
    ButtonExtension::AddListener(btnNext.Get(), [this] { OnClickNext(); });
}

void SuccessWindow::Show(std::shared_ptr<WindowParameter> parameter, UIFrameWork::WindowHideAction hideAction,
                         const std::string& showTrigger) {
    // The pass has advanced the level already: the caption names the level just won.
    if (txtLevel)
        txtLevel->SetSuffix(" " + std::to_string(PlayerData::CurLevel().Value() - 1));
    SetActive(gaGuideHome.Get(), false);
    // Read before `parameter` is moved into the base call, which leaves it empty. No parameter
    // counts as 0 stars.
    int32_t stars = parameter ? parameter->IntValue() : 0;
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    starCount = stars;
    if (txtStarCount)
        txtStarCount->text = std::to_string(starCount);
    // The flight is display alone, so the total does not depend on it finishing: 35 banked and 3
    // won reads 38 at once in the bar below. Show has to run once per win, as a second call would
    // add the stars again.
    PlayerData::CurStarCount().SetValue(PlayerData::CurStarCount().Value() + starCount); // banked at once

    int pot = PlayerData::PotCoinCount.Value();
    if (potSlider)
        potSlider->SetValueWithoutNotify(static_cast<float>(pot));
    if (txtPotProgress)
        txtPotProgress->text = std::to_string(pot) + "/" + std::to_string(PotCapacity);

    engine::Node* bar = starSlider && starSlider->GetNode().Parent() ? starSlider->GetNode().Parent() : nullptr;
    if (const XlsxInfo::StarBoxInfo* chest = CurrentStarChest()) {
        SetActive(bar, true);
        int banked = PlayerData::CurStarCount().Value();
        // The maximum goes first, or a value above the old maximum could be clamped.
        starSlider->SetMaxValue(static_cast<float>(chest->unlockStar));
        starSlider->SetValueWithoutNotify(static_cast<float>(banked));
        if (txtStarProgress)
            txtStarProgress->text = std::to_string(banked) + "/" + std::to_string(chest->unlockStar);
    } else {
        SetActive(bar, false);
    }

    // CurLevel already names the next level, so the guide appears when level 5 has just been won
    // and CurLevel reads 6.
    if (PlayerData::CurLevel().Value() == TaskGuideLevel && !PlayerData::IsGuidedTask.Value())
        SetActive(gaGuideHome.Get(), true);
    SetActive(gaButton.Get(), false);
    // Stars left from an earlier showing would otherwise hang in the new one.
    startEffects.Clear();
    RefreshNextReward();
}

// Picks one of three displays: the way to the level chest, the cash this pass pays, or the way to
// the next cash. Both "next" texts are hidden first and a branch turns on its own, so a window
// shown again does not keep the previous line.
void SuccessWindow::RefreshNextReward() {
    SetActive(txtNextCash ? &txtNextCash->GetNode() : nullptr, false);
    SetActive(txtNextLevel ? &txtNextLevel->GetNode() : nullptr, false);
    int level = PlayerData::CurLevel().Value();
    const UserInfo::PassRewardInfo& reward = UserInfo::passRewardInfo;
    if (UserInfo::N1 != 0) {
        // No cash in this mode: a cash row left from an earlier pass goes too.
        SetActive(cashEffect.Get(), false);
        SetActive(gaDiamond.Get(), false);
        const auto& chests = GameData::LevelBoxInfoDic();
        auto it = chests.find(PlayerData::CurLevelChestLevel().Value());
        // With unlockLevel 10 and CurLevel 8 the text gets 3, for levels 8, 9 and 10 still to win.
        // At CurLevel 11 the number would be 0, so the line stays hidden.
        if (it != chests.end() && level != it->second.unlockLevel + 1 && txtNextLevel) {
            txtNextLevel->GetNode().SetActive(true);
            txtNextLevel->SetInsertText(it->second.unlockLevel - level + 1);
        }
    } else if (reward.This == UserInfo::CurLevel && reward.Type == ScreenKit::CashReward) {
        // This pass pays cash.
        if (!PlayerData::IsGuidedCash.Value()) {
            // Set at the first cash pass, so later ones skip this block while the flag stays set.
            PlayerData::IsGuidedCash.SetValue(true);
            PlayerData::IsGuidingCash.SetValue(true);
            SetActive(gaGuideHome.Get(), true);
        }
        SetActive(cashEffect.Get(), true);
        SetActive(gaDiamond.Get(), true);
        if (txtCashCount)
            txtCashCount->text = LanguageData::ConvertCashToLanguage(reward.Amount); // the language's currency form
    } else {
        if (txtNextCash) {
            txtNextCash->GetNode().SetActive(true);
            // Counted from UserInfo::CurLevel, not from the local `level`: Next 12 and CurLevel 9
            // give 3.
            txtNextCash->SetInsertText(reward.Next - UserInfo::CurLevel);
        }
        SetActive(cashEffect.Get(), false);
        SetActive(gaDiamond.Get(), false);
    }
}

void SuccessWindow::ShowComplete() {
    UIBaseWindow::ShowComplete();
    // Input is locked in StarFlyCo and unlocked in CheckChest, so without a chest both are left
    // out together.
    if (CurrentStarChest())
        StartRoutine(StarFlyCo());
    StartRoutine(ScreenKit::ActivateAfter(gaButton, ScreenKit::ButtonsDelay));
}

engine::Routine SuccessWindow::StarFlyCo() {
    // CheckChest is the counterpart that turns input on again; a new way out of this routine has
    // to lead there too.
    Board::SetUIInput(false);
    // Caps the flights, not the stars: 25 won still bank and show 25, while 10 fly.
    int n = std::min(MaxFlyingStars, starCount);
    if (n <= 0) {
        // No star to wait for: the check runs now, and input comes back with it.
        CheckChest();
        co_return;
    }
    while (n > 0) {
        // Counted down before the launch, so the last star is the one with n at 0: three stars
        // pass false, false, true.
        n -= 1;
        PlayStarAnimation(n <= 0);
        co_await engine::WaitForSeconds(StarInterval);
    }
}

void SuccessWindow::PlayStarAnimation(bool isEnded) {
    if (!gaStar || !trStarMiddle || !trStarFrom || !trStarTo) {
        // Without the nodes there is no landing to wait for, so the last call runs the check
        // itself; otherwise input would stay off.
        if (isEnded)
            CheckChest();
        return;
    }
    // Make gives none just for a missing template, and gaStar was tested above.
    engine::Node* made = startEffects.Make(gaStar, *trStarMiddle);
    // Placed before Fly, because the curve starts from the star's position at that call.
    made->GetTransform().SetPosition(trStarFrom->Position());
    engine::Ref<engine::Node> star(made);
    engine::Ref<SuccessWindow> self(this);
    ScreenKit::FlyingStars::Fly(*made, trStarMiddle->Position(), trStarTo->Position(), StarGrowSeconds, StarFlySeconds)
        .OnComplete([self, star, isEnded] {
            if (!self)
                return;
            if (self->trStarTo)
                ScreenKit::Punch(*self->trStarTo);
            // If the star is gone already, Get gives null and Land just drops the dead handle.
            self->startEffects.Land(star.Get());
            // Flight times are equal, so the star launched last also lands last and the others are
            // down by now.
            if (isEnded)
                self->CheckChest();
        });
}

void SuccessWindow::CheckChest() {
    // Input returns before a window opens, so that window can be used.
    Board::SetUIInput(true);
    const XlsxInfo::StarBoxInfo* chest = CurrentStarChest();
    // The star chest goes first and ends the method, so at most one window opens here; a pot that
    // is also due is left for later.
    if (chest && PlayerData::CurStarCount().Value() >= chest->unlockStar) {
        SetActive(cashEffect.Get(), false);
        UIManager::Instance()->ShowWindow(
            "ChestOpenWindow",
            WindowParameter(ChestInfo(BoxType::Star, chest->remindCount, chest->freezeCount, chest->coinCount)));
        // The chest window takes the chest's price when it pays (ChestOpenWindow::Pay), in the same
        // commit: a chest left unpaid stays due.
        return;
    }
    // The pot opens before its bar is full, for example at 1000/1500.
    if (PlayerData::PotCoinCount.Value() >= PotOpenCoins)
        UIManager::Instance()->ShowWindow("PotWindow");
}

void SuccessWindow::OnClickHome() {
    Hide();
    UIManager::Instance()->HideWindow(GameWindow::Name);
    // The stars of this win are passed on; Show has banked them already.
    GameController::Instance()->GameIdle(starCount);
}

void SuccessWindow::OnClickNext() {
    AnalysisController::TraceEvent("click_next", "");
    // The row count stands for the last level number: with 200 rows, CurLevel 201 means that level
    // 200 is won.
    if (static_cast<int>(GameData::LevelInfoDic().size()) < PlayerData::CurLevel().Value()) {
        UITipsManager::Instance()->Show(TextKeys::ReachedMaxLevel); // the last level is won; stay
        return;
    }
    if (UserInfo::N1 != 0) {
        StartNextLevel();
        return;
    }
    if (UserInfo::Strength > 0) {
        engine::Ref<SuccessWindow> self(this);
        // The level starts from the first callback, after the payment. The second runs this whole
        // method again, so the level limit and the energy are tested afresh before another
        // request.
        NetManager::Instance()->CostStrength(
            [self] {
                if (self)
                    self->FlyStrengthAndStart();
            },
            [self] {
                if (self)
                    self->OnClickNext(); // the network-error window's retry asks again
            });
        return;
    }
    UIManager::Instance()->ShowWindow("VideoShopWindow", WindowParameter(RewardInfo(PropType::Strength, 2)));
}

void SuccessWindow::FlyStrengthAndStart() {
    engine::Transform* icon = trFlyStrength.Get();
    // The payment is done by now and the flight is decoration, so a missing icon or end point must
    // not hold up the level.
    if (!icon || !trStarFrom || !trStrengthTo) {
        StartNextLevel();
        return;
    }
    // Off during the flight, so that a second click on next cannot pay again.
    Board::SetUIInput(false);
    icon->SetPosition(trStarFrom->Position());
    icon->GetNode().SetActive(true);
    engine::Ref<SuccessWindow> self(this);
    engine::Tweens::Move(*icon, trStrengthTo->Position(), StrengthFlySeconds).OnComplete([self] {
        // Comes before the test of `self`: input is shared beyond this window and would stay off
        // if the window were gone.
        Board::SetUIInput(true);
        if (!self)
            return;
        // Hidden again because the same icon node serves the next win.
        if (self->trFlyStrength)
            self->trFlyStrength->GetNode().SetActive(false);
        self->StartNextLevel();
    });
}

// Common end of three ways: straight from OnClickNext when N1 is not 0, or after the payment with
// or without the icon's flight. Nothing is charged here.
void SuccessWindow::StartNextLevel() {
    Hide();
    AdHelper::OnStartGame();
    GameController::Instance()->GameStart();
}

// starCount and startEffects are run-time state and stay out of this list.
TRAYFALL_COMPONENT(SuccessWindow) {
    type.Field("btnHome", &SuccessWindow::btnHome)
        .Field("btnNext", &SuccessWindow::btnNext)
        .Field("gaButton", &SuccessWindow::gaButton)
        .Field("txtLevel", &SuccessWindow::txtLevel)
        .Field("txtStarCount", &SuccessWindow::txtStarCount)
        .Field("potSlider", &SuccessWindow::potSlider)
        .Field("txtPotProgress", &SuccessWindow::txtPotProgress)
        .Field("starSlider", &SuccessWindow::starSlider)
        .Field("txtStarProgress", &SuccessWindow::txtStarProgress)
        .Field("trStarFrom", &SuccessWindow::trStarFrom)
        .Field("trStarMiddle", &SuccessWindow::trStarMiddle)
        .Field("trStarTo", &SuccessWindow::trStarTo)
        .Field("gaStar", &SuccessWindow::gaStar)
        .Field("txtCashCount", &SuccessWindow::txtCashCount)
        .Field("cashEffect", &SuccessWindow::cashEffect)
        .Field("gaDiamond", &SuccessWindow::gaDiamond)
        .Field("txtNextCash", &SuccessWindow::txtNextCash)
        .Field("txtNextLevel", &SuccessWindow::txtNextLevel)
        .Field("gaGuideHome", &SuccessWindow::gaGuideHome)
        .Field("trFlyStrength", &SuccessWindow::trFlyStrength)
        .Field("trStrengthTo", &SuccessWindow::trStrengthTo);
}
