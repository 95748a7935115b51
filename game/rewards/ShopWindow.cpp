/*
 * Sells props for stored coins and gives coins for a video. The three prop buttons differ only in
 * the numbers they hand to Purchase, which checks the balance, adds the props and takes the price.
 * The video button goes through RewardedVideo, and its callback adds the coins. Show records the
 * prop the window was opened for, and OnClickClose uses it to choose between just closing,
 * resuming the game and going on to the video shop.
 */
#include "game/rewards/ShopWindow.h"

#include "engine/core/Prefab.h"
#include "game/flow/GameController.h"
#include "game/foundation/SoundController.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/RewardedVideo.h"
#include "game/rewards/VideoReason.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITipsManager.h"

TRAYFALL_COMPONENT(ShopWindow) {
    type.Field("btnPurchaseRemind", &ShopWindow::btnPurchaseRemind)
        .Field("btnPurchaseFreeze", &ShopWindow::btnPurchaseFreeze)
        .Field("btnPurchaseAll", &ShopWindow::btnPurchaseAll)
        .Field("btnPurchaseCoin", &ShopWindow::btnPurchaseCoin)
        .Field("btnClose", &ShopWindow::btnClose)
        .Field("txtPriceRemind", &ShopWindow::txtPriceRemind)
        .Field("txtPriceFreeze", &ShopWindow::txtPriceFreeze)
        .Field("txtPriceAll", &ShopWindow::txtPriceAll)
        .Field("txtVideoCoins", &ShopWindow::txtVideoCoins);
}

void ShopWindow::Start() {
    ButtonExtension::AddListener(btnPurchaseRemind.Get(), [this] { OnClickPurchaseRemind(); });
    ButtonExtension::AddListener(btnPurchaseFreeze.Get(), [this] { OnClickPurchaseFreeze(); });
    ButtonExtension::AddListener(btnPurchaseAll.Get(), [this] { OnClickPurchaseAll(); });
    ButtonExtension::AddListener(btnPurchaseCoin.Get(), [this] { OnClickPurchaseCoin(); });
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
}

void ShopWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter, UIFrameWork::WindowHideAction hideAction,
                      const std::string& showTrigger) {
    AnalysisController::TraceEvent("click_shop", "");
    // The parameter is moved into the base call on the next line, so a second pointer is kept to
    // read its content afterwards.
    std::shared_ptr<UIFrameWork::WindowParameter> held = parameter;
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    // Set on each Show, so a reused window does not keep the prop of its last opening. With no
    // parameter it is Null, and closing then leaves the game alone.
    propType = held ? held->GetContent<PropType>() : PropType::Null;
}

void ShopWindow::RefreshDisplay() {
    for (auto [label, value] : {std::pair{&txtPriceRemind, PropPrice}, std::pair{&txtPriceFreeze, PropPrice},
                                std::pair{&txtPriceAll, BundlePrice}})
        if (engine::Text* t = label->Get())
            t->text = std::to_string(value);
    if (engine::Text* t = txtVideoCoins.Get())
        t->text = "x" + std::to_string(VideoCoins);
}

void ShopWindow::Purchase(int price, int reminds, int freezes) {
    // Traced before the balance is checked, so refused attempts are counted too.
    AnalysisController::TraceEvent("click_shop_buy", "");
    IntData& coins = PlayerData::CoinCount();
    // An exact balance is enough: 180 coins buy the bundle and leave 0, while 179 only bring up
    // the tip. Leaving here, before any count changes, is what keeps a refusal free of charge.
    if (coins.Value() < price) {
        UITipsManager::Instance()->Show(TextKeys::NotEnoughCoins);
        return;
    }
    SoundController::Instance()->PlaySound(SoundType::CostCoin, false, 1);
    if (reminds > 0)
        AddPlayerProp(PropType::Remind, reminds);
    if (freezes > 0)
        AddPlayerProp(PropType::Freeze, freezes);
    // Cannot take the balance below zero, because the check above has already compared it with the
    // same price.
    coins.SetValue(coins.Value() - price);
    UITipsManager::Instance()->Show(TextKeys::RewardGiven);
}

void ShopWindow::OnClickPurchaseRemind() { Purchase(PropPrice, 1, 0); }
void ShopWindow::OnClickPurchaseFreeze() { Purchase(PropPrice, 0, 1); }
void ShopWindow::OnClickPurchaseAll() { Purchase(BundlePrice, 1, 1); }

void ShopWindow::OnClickPurchaseCoin() {
    AnalysisController::TraceEvent("click_coin_free_video", "");
    RewardedVideo::Play(this, &ShopWindow::OnWatchVideoCallback, VideoReason::purchaseCoin);
}

void ShopWindow::OnWatchVideoCallback() {
    SoundController::Instance()->PlaySound(SoundType::GetCoin, false, 1);
    // The balance is read when the reward arrives, so coins spent or earned since the click are
    // kept.
    PlayerData::CoinCount().SetValue(PlayerData::CoinCount().Value() + VideoCoins);
}

void ShopWindow::OnClickClose() {
    Hide();
    const PropType prop = propType;
    // Only the prop the window was opened for counts. Opened for Remind with none left, a purchase
    // of Freeze alone still leaves this true, and the video shop follows.
    const bool stillNone = (prop == PropType::Freeze && PlayerData::FreezeCount().Value() == 0) ||
                           (prop == PropType::Remind && PlayerData::RemindCount().Value() == 0);
    // With no prop recorded there is no paused game to resume.
    if (prop == PropType::Null)
        return;
    if (!stillNone) {
        GameController::Instance()->GameResume();
        return;
    }
    // The game stays paused while the video shop is up; the hide action resumes it whether or not
    // the player got the prop. It captures nothing, so it does not depend on this window.
    UIFrameWork::UIManager::Instance()->ShowWindow("VideoShopWindow", UIFrameWork::WindowParameter(RewardInfo(prop, 1)),
                                                   [](std::shared_ptr<UIFrameWork::WindowParameter>) {
                                                       GameController::Instance()->GameResume();
                                                   });
}
