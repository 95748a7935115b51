/*
 * Prepares the home screen when it is shown, keeps its coins and red dots in step with the saved
 * data every frame, and turns button presses into windows or a level start. Show picks between the
 * plain display and the level-up animation, which reaches the same end state through
 * PlayLeveUpEffect. Nothing is pushed to the screen when a value changes: Update reads PlayerData
 * and UserInfo again and writes only what differs. A start runs from OnClickStart through the
 * energy request and the icon's flight to OnFlyEnded, with shortcuts where a step does not apply.
 */
#include "game/screens/MainWindow.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "game/board/FlyStengthIcon.h"
#include "game/flow/GameController.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AdHelper.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/RewardInfo.h"
#include "game/tables/GameData.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"

using UIFrameWork::UIManager;
using UIFrameWork::WindowParameter;

namespace {
// Accepts a node that is not set. It compares first because Update calls it every frame, and an
// unchanged state should cost no activation.
void SetActive(engine::Node* node, bool active) {
    if (node && node->ActiveSelf() != active)
        node->SetActive(active);
}
// Shared by the add button and by a start without energy, so both open the video shop with the
// same offer.
WindowParameter StrengthOffer() {
    return WindowParameter(RewardInfo(PropType::Strength, 2));
}
} // namespace

void MainWindow::Start() {
    ButtonExtension::AddListener(btnSetting.Get(), [this] { OnClickSetting(); });
    ButtonExtension::AddListener(btnCoin.Get(), [this] { OnClickCoin(); });
    ButtonExtension::AddListener(btnShop.Get(), [this] { OnClickShop(); });
    ButtonExtension::AddListener(btnPaypel.Get(), [this] { OnClickPaypel(); });
    ButtonExtension::AddListener(btnStart.Get(), [this] { OnClickStart(); });
    ButtonExtension::AddListener(btnWheel.Get(), [this] { OnClickWheel(); });
    ButtonExtension::AddListener(btnPot.Get(), [this] { OnClickPot(); });
    ButtonExtension::AddListener(btnTask.Get(), [this] { OnClickTask(); });
    // The guide has a button of its own; it runs the same handler, so pressing either one ends the
    // guide.
    ButtonExtension::AddListener(btnGuideTask.Get(), [this] { OnClickTask(); });
    ButtonExtension::AddListener(btnAddStrength.Get(), [this] { OnClickAddStrength(); });
}

// ---- showing ---------------------------------------------------------------------------------

void MainWindow::Show(std::shared_ptr<WindowParameter> windowParameter, UIFrameWork::WindowHideAction hideAction,
                      const std::string& showTrigger) {
    // Read before the parameter is moved into the base call, which leaves this pointer null. No
    // parameter, or a value of 0, counts as a plain show.
    bool levelUp = windowParameter && windowParameter->IntValue() > 0;
    UIBaseWindow::Show(std::move(windowParameter), std::move(hideAction), showTrigger);
    if (levelUp) {
        // The caption is left alone here, so the old level number stays until PlayLeveUpEffect
        // replaces it; the start button's animation is switched on there too.
        PlayLevelUpAnimation();
    } else {
        ShowLevel();
        SetStartAnimation(true);
    }
    SetActive(guideCash.Get(), PlayerData::IsGuidingCash.Value());
    // The guide is taken down once the task button has been pressed on its level; it does not
    // outlive that level either.
    SetActive(guideTask.Get(), PlayerData::CurLevel().Value() == TaskGuideLevel && !PlayerData::IsGuidedTask.Value());
    // Brings coins and dots up to date at once instead of leaving old values until the next frame.
    Update();
}

// Only the suffix changes, so the caption's localized text is kept: level 7 sets the suffix " 7".
void MainWindow::ShowLevel() {
    if (LocalizationText* caption = txtLevel.Get())
        caption->SetSuffix(" " + std::to_string(PlayerData::CurLevel().Value()));
}

void MainWindow::SetStartAnimation(bool on) {
    if (engine::Animator* animator = btnStartAni.Get())
        animator->SetEnabled(on);
}

void MainWindow::PlayLevelUpAnimation() {
    engine::Animator* animator = CachedAnimator();
    // A missing animator and an animator without this trigger both take the fallback; otherwise
    // the caption would wait for an event that does not come.
    if (animator && animator->HasParameter("levelUp", engine::AnimatorControllerParameterType::Trigger))
        animator->SetTrigger("levelUp");
    else
        PlayLeveUpEffect(); // without the animation the new level shows at once
}

void MainWindow::PlayLeveUpEffect() {
    ShowLevel();
    for (auto& particles : levelUpParticles)
        if (engine::ParticleSystem* p = particles.Get())
            p->Play();
    SetStartAnimation(true);
}

// ---- every frame -----------------------------------------------------------------------------

bool MainWindow::PotPointShown() {
    // The limit itself counts: 1000 coins show the dot, 999 do not.
    return PlayerData::PotCoinCount.Value() >= PotPointCoins;
}

bool MainWindow::TaskPointShown() {
    const auto& levelChests = GameData::LevelBoxInfoDic();
    auto level = levelChests.find(PlayerData::CurLevelChestLevel().Value());
    // Strictly above: for a chest with unlockLevel 10 the dot is off at level 10 and on at level
    // 11, once level 10 has been won. A chest level missing from the table gives no dot, and the
    // collection chest is looked at next.
    if (level != levelChests.end() && PlayerData::CurLevel().Value() > level->second.unlockLevel)
        return true;
    const auto& collectionChests = GameData::CollectionBoxInfoDic();
    auto collection = collectionChests.find(PlayerData::CurCollectionChestLevel().Value());
    // Strict as well: with a collectionCount of 20, a count of 20 gives no dot and 21 does.
    return collection != collectionChests.end() &&
           PlayerData::CollectionCount().Value() > collection->second.collectionCount;
}

bool MainWindow::WheelPointShown() {
    return UserInfo::DailyADSpin > 0;
}

void MainWindow::Update() {
    if (engine::Text* coins = txtCoin.Get()) {
        std::string text = std::to_string(PlayerData::CoinCount().Value());
        // The text is assigned only when the number has changed, so an idle screen does not touch
        // it each frame.
        if (coins->text != text)
            coins->text = text;
    }
    SetActive(gaPotPoint.Get(), PotPointShown());
    SetActive(gaTaskPoint.Get(), TaskPointShown());
    SetActive(gaWheelPoint.Get(), WheelPointShown());
}

// ---- buttons ---------------------------------------------------------------------------------

void MainWindow::Open(const char* windowName, const char* analyticsEvent) {
    AnalysisController::TraceEvent(analyticsEvent, "");
    UIManager::Instance()->ShowWindow(windowName);
}

void MainWindow::OnClickSetting() {
    Open("SettingWindow", "click_setting");
}

void MainWindow::OnClickCoin() {
    // Bypasses Open because the shop gets a parameter, and so no event is traced for this button
    // or for the shop button, which shares the handler.
    UIManager::Instance()->ShowWindow("ShopWindow", WindowParameter(PropType::Null));
}

void MainWindow::OnClickShop() {
    OnClickCoin();
}

void MainWindow::OnClickPaypel() {
    if (PlayerData::IsGuidingCash.Value()) {
        // The saved flag is cleared as well as the node hidden, or the next Show would bring the
        // guide back.
        PlayerData::IsGuidingCash.SetValue(false);
        SetActive(guideCash.Get(), false);
    }
    Open("PaypelWindow", "click_wallet");
}

void MainWindow::OnClickWheel() {
    Open("WheelWindow", "click_lottery");
}

void MainWindow::OnClickPot() {
    Open("PotWindow", "click_tresure");
}

void MainWindow::OnClickTask() {
    Open("TaskWindow", "click_task");
    // The same test as in Show. Pressing the button on another level leaves the flag unset, so the
    // guide still appears when level 6 is reached.
    if (PlayerData::CurLevel().Value() == TaskGuideLevel && !PlayerData::IsGuidedTask.Value()) {
        PlayerData::IsGuidedTask.SetValue(true);
        SetActive(guideTask.Get(), false);
    }
}

void MainWindow::OnClickAddStrength() {
    AnalysisController::TraceEvent("click_energy", "");
    UIManager::Instance()->ShowWindow("VideoShopWindow", StrengthOffer());
}

void MainWindow::OnClickStart() {
    // With 200 levels in the table, level 200 can still be played; at 201 the player gets the tip
    // instead.
    if (static_cast<int>(GameData::LevelInfoDic().size()) < PlayerData::CurLevel().Value()) {
        UITipsManager::Instance()->Show(TextKeys::ReachedMaxLevel);
        return;
    }
    if (UserInfo::N1 != 0) {
        // This way starts the level directly, with no energy test, no request and no icon flight.
        AdHelper::OnStartGame();
        GameController::Instance()->GameStart();
        return;
    }
    // Tested on the known amount before asking the server, so an empty account goes to the offer
    // without a request.
    if (UserInfo::Strength <= 0) {
        UIManager::Instance()->ShowWindow("VideoShopWindow", StrengthOffer());
        return;
    }
    engine::Ref<MainWindow> self(this);
    // The level starts only from the success callback, after the server has accepted the cost. The
    // second callback runs this whole method again, so level limit and energy are tested anew on a
    // retry.
    NetManager::Instance()->CostStrength(
        [self] {
            if (!self)
                return;
            FlyStengthIcon* icon = FlyStengthIcon::Instance.Get();
            engine::Node* target = self->trStrengthTo.Get();
            if (!icon || !target)
                return self->OnFlyEnded(); // nothing to fly: the level starts at once
            // The screen may go away during the flight too, so the inner callback tests the Ref
            // again.
            icon->Fly(
                [self] {
                    if (self)
                        self->OnFlyEnded();
                },
                &target->GetTransform());
        },
        [self] {
            if (self)
                self->OnClickStart();
        });
}

// Common end of the start, with or without a flight. The icon is put back for the next start, and
// GameStart comes last, when this screen has finished its own changes.
void MainWindow::OnFlyEnded() {
    SetStartAnimation(false);
    AdHelper::OnStartGame();
    if (FlyStengthIcon* icon = FlyStengthIcon::Instance.Get())
        icon->ResetPos();
    GameController::Instance()->GameStart();
}

TRAYFALL_COMPONENT(MainWindow) {
    type.Field("btnStart", &MainWindow::btnStart)
        .Field("btnSetting", &MainWindow::btnSetting)
        .Field("btnCoin", &MainWindow::btnCoin)
        .Field("btnShop", &MainWindow::btnShop)
        .Field("btnPaypel", &MainWindow::btnPaypel)
        .Field("btnWheel", &MainWindow::btnWheel)
        .Field("btnPot", &MainWindow::btnPot)
        .Field("btnTask", &MainWindow::btnTask)
        .Field("btnGuideTask", &MainWindow::btnGuideTask)
        .Field("btnAddStrength", &MainWindow::btnAddStrength)
        .Field("btnStartAni", &MainWindow::btnStartAni)
        .Field("txtLevel", &MainWindow::txtLevel)
        .Field("txtCoin", &MainWindow::txtCoin)
        .Field("gaWheelPoint", &MainWindow::gaWheelPoint)
        .Field("gaPotPoint", &MainWindow::gaPotPoint)
        .Field("gaTaskPoint", &MainWindow::gaTaskPoint)
        .Field("levelUpParticles", &MainWindow::levelUpParticles)
        .Field("guideCash", &MainWindow::guideCash)
        .Field("guideTask", &MainWindow::guideTask)
        .Field("trStrengthTo", &MainWindow::trStrengthTo);
}

// The animation finds these methods by name, so a renamed method needs the same change in the
// clip. The second has an empty body.
TRAYFALL_ANIMATION_EVENT(MainWindow, PlayLeveUpEffect);
TRAYFALL_ANIMATION_EVENT(MainWindow, OnPlayLevelUpAnimationEnded);
