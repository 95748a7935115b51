// The cash wallet: the balance in the language's currency on its card, the levels to the next cash
// reward, and from 2000 cents (20 US dollars) on a withdrawal: the payout account and e-mail (for
// Korean first the payout service, Kakao or Naver), sent to the server, which alone decides the
// balance. The success page shows only once the server has answered.
//
// Pages: balance (gaWallet) → (Korean: service choice, gaChoice →) form (gaPaypal) → success
// (gaRedeemSuccess). The form page holds both forms; its art shows the one for the language.
#pragma once

#include "engine/anim/AssetRef.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/ui/UIBaseWindow.h"

#include <string>

class LocalizationText;

class PaypelWindow : public UIFrameWork::UIBaseWindow {
public:
    static constexpr int32_t WithdrawThreshold = 2000; // cents

    engine::Ref<engine::Node> gaWallet, gaPaypal, gaRedeemSuccess, gaChoice;
    engine::Ref<engine::Node> canWithDraw, cannotWithDraw;
    engine::Ref<engine::Button> btnCloseWallet, btnGetIt, btnCloseRedeem;
    engine::Ref<engine::Button> btnWithDraw;
    engine::Ref<engine::InputField> accountInput1, emailInput1;
    engine::Ref<engine::Button> btnOk1;
    engine::Ref<engine::InputField> accountInput2, emailInput2, nameInput;
    engine::Ref<engine::Button> btnOk2;
    engine::Ref<LocalizationText> txtNextCash;
    engine::Ref<engine::Node> gaYen, gaWon, gaDollar, gaRouble, gaYenPart, gaWonPart, gaDollarPart, gaRoublePart;
    engine::Ref<engine::Text> txtYen, txtWon, txtDollar, txtRouble;
    engine::Ref<engine::Node> gaCashAndStrengt;
    engine::Ref<engine::Text> txtCashAndStrengtCash, txtCashAndStrengtStrength; // its two numbers
    engine::Ref<engine::Button> btnCloseChoice;
    engine::Ref<engine::Toggle> toggleNaver, toggleKakao;
    engine::Ref<engine::Image> koreanIcon;
    engine::Ref<LocalizationText> txtKoreanEmail;
    engine::AssetRef<engine::Sprite> spKakao, spNaver;
    engine::Ref<engine::Image> imgCardIcon;
    engine::AssetRef<engine::Sprite> spOldYen, spNewYen, spWon, spDollar, spRouble;
    // Below the threshold: the way to it, in the language's currency.
    engine::Ref<LocalizationText> txtThreshold;
    engine::Ref<engine::Slider> sliderThreshold;
    engine::Ref<engine::Text> txtThresholdProgress; // "balance / threshold" on the slider
    std::string accountCom; // "kakao", "naver" or empty

    std::string TypeName() const override { return "PaypelWindow"; }
    UIFrameWork::WindowType WindowType() const override { return UIFrameWork::WindowType::Popup; }
    UIFrameWork::LucencyType LucencyType() const override { return UIFrameWork::LucencyType::Translucence; }

    void Start() override;
    // The close button of the page shown (on the success page: its confirm button).
    engine::Button* BackButton() const override;
    void Show(std::shared_ptr<UIFrameWork::WindowParameter> windowShowParameter, UIFrameWork::WindowHideAction hideAction,
              const std::string& showTrigger) override;
    void RefreshDisplay() override;
    void HideComplete() override;

    // Levels to the next cash reward: 1 while the pending level reward is cash for the account's
    // current level, else the next cash level's distance (Next − CurLevel + 1).
    static int32_t LevelsToNextCash();

    void OnClickWithDraw();
    void ShowChoice();
    void HideChoice();
    void OnToggleKakao();
    void OnToggleNaver();
    void ShowPaypel();
    void OnClickOk1();
    void OnClickOk2();
    void OnWithDrawSuccess();
    void OnClickClose();

private:
    void OnToggle(engine::Toggle* toggle, bool isOn, void (PaypelWindow::*choose)());
    // Checks the form; sends the withdrawal when it is complete and the e-mail passes.
    bool SendWithDraw(const std::string& account, const std::string& email, const std::string& name, bool nameNeeded,
                      void (PaypelWindow::*retry)());
};
