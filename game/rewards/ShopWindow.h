// The shop: Remind or Freeze for 100 coins, both for 180, and 80 free coins for a rewarded video.
// Opened from the in-game screen for a prop that has run out (the game is paused meanwhile), it
// resumes the game on closing when the player now has the prop, and otherwise offers the prop for
// a video in the video shop, which resumes the game when it closes. Everything here is local.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/rewards/RewardInfo.h"
#include "game/ui/UIBaseWindow.h"

class ShopWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr int PropPrice = 100;
    static constexpr int BundlePrice = 180;
    static constexpr int VideoCoins = 80;

    engine::Ref<engine::Button> btnPurchaseRemind, btnPurchaseFreeze, btnPurchaseAll, btnPurchaseCoin, btnClose;
    // The offers' price tags, written from the constants above.
    engine::Ref<engine::Text> txtPriceRemind, txtPriceFreeze, txtPriceAll, txtVideoCoins;
    PropType propType = PropType::Null; // the prop the window was opened for

    std::string TypeName() const override { return "ShopWindow"; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }

    void Start() override;
    engine::Button* BackButton() const override { return btnClose.Get(); }
    // Opened with a WindowParameter holding a PropType (Remind or Freeze from the game, Null from
    // the main screen), or with none.
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter, UIFrameWork::WindowHideAction hideAction,
              const std::string& showTrigger) override;

    void RefreshDisplay() override;

    void OnClickPurchaseRemind();
    void OnClickPurchaseFreeze();
    void OnClickPurchaseAll();
    void OnClickPurchaseCoin();
    void OnWatchVideoCallback();
    void OnClickClose();

private:
    // Takes `price` coins for the props, or refuses with a tip and takes nothing.
    void Purchase(int price, int reminds, int freezes);
};
