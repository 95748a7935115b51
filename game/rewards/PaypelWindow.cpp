/*
 * Leads the player through the wallet by switching page nodes on and off, and sends the withdrawal
 * form to the server. Show starts at the balance page; OnClickWithDraw goes on to the form, for
 * Korean by way of the service choice. accountCom carries that choice from the toggles through
 * ShowPaypel to the request and is emptied on the direct route. SendWithDraw checks the entries
 * locally, and its success callback brings up the last page. RefreshDisplay only fills in numbers,
 * currency art and the withdraw state from UserInfo and the language, and never changes the page.
 */
#include "game/rewards/PaypelWindow.h"

#include "engine/ui/Selectable.h"

#include "engine/core/Prefab.h"
#include "game/foundation/StringExtensions.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/net/NetManager.h"
#include "game/net/UserInfo.h"
#include "game/persistence/PlayerData.h"
#include "game/rewards/WalletCurrency.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UITipsManager.h"

#include <algorithm>

TRAYFALL_COMPONENT(PaypelWindow) {
    type.Field("gaWallet", &PaypelWindow::gaWallet)
        .Field("gaPaypal", &PaypelWindow::gaPaypal)
        .Field("gaRedeemSuccess", &PaypelWindow::gaRedeemSuccess)
        .Field("gaChoice", &PaypelWindow::gaChoice)
        .Field("canWithDraw", &PaypelWindow::canWithDraw)
        .Field("cannotWithDraw", &PaypelWindow::cannotWithDraw)
        .Field("btnCloseWallet", &PaypelWindow::btnCloseWallet)
        .Field("btnGetIt", &PaypelWindow::btnGetIt)
        .Field("btnCloseRedeem", &PaypelWindow::btnCloseRedeem)
        .Field("btnWithDraw", &PaypelWindow::btnWithDraw)
        .Field("accountInput1", &PaypelWindow::accountInput1)
        .Field("emailInput1", &PaypelWindow::emailInput1)
        .Field("btnOk1", &PaypelWindow::btnOk1)
        .Field("accountInput2", &PaypelWindow::accountInput2)
        .Field("emailInput2", &PaypelWindow::emailInput2)
        .Field("nameInput", &PaypelWindow::nameInput)
        .Field("btnOk2", &PaypelWindow::btnOk2)
        .Field("txtNextCash", &PaypelWindow::txtNextCash)
        .Field("gaYen", &PaypelWindow::gaYen)
        .Field("gaWon", &PaypelWindow::gaWon)
        .Field("gaDollar", &PaypelWindow::gaDollar)
        .Field("gaRouble", &PaypelWindow::gaRouble)
        .Field("gaYenPart", &PaypelWindow::gaYenPart)
        .Field("gaWonPart", &PaypelWindow::gaWonPart)
        .Field("gaDollarPart", &PaypelWindow::gaDollarPart)
        .Field("gaRoublePart", &PaypelWindow::gaRoublePart)
        .Field("txtYen", &PaypelWindow::txtYen)
        .Field("txtWon", &PaypelWindow::txtWon)
        .Field("txtDollar", &PaypelWindow::txtDollar)
        .Field("txtRouble", &PaypelWindow::txtRouble)
        .Field("gaCashAndStrengt", &PaypelWindow::gaCashAndStrengt)
        .Field("txtCashAndStrengtCash", &PaypelWindow::txtCashAndStrengtCash)
        .Field("txtCashAndStrengtStrength", &PaypelWindow::txtCashAndStrengtStrength)
        .Field("btnCloseChoice", &PaypelWindow::btnCloseChoice)
        .Field("toggleNaver", &PaypelWindow::toggleNaver)
        .Field("toggleKakao", &PaypelWindow::toggleKakao)
        .Field("koreanIcon", &PaypelWindow::koreanIcon)
        .Field("txtKoreanEmail", &PaypelWindow::txtKoreanEmail)
        .Field("spKakao", &PaypelWindow::spKakao)
        .Field("spNaver", &PaypelWindow::spNaver)
        .Field("imgCardIcon", &PaypelWindow::imgCardIcon)
        .Field("spOldYen", &PaypelWindow::spOldYen)
        .Field("spNewYen", &PaypelWindow::spNewYen)
        .Field("spWon", &PaypelWindow::spWon)
        .Field("spDollar", &PaypelWindow::spDollar)
        .Field("spRouble", &PaypelWindow::spRouble)
        .Field("txtThreshold", &PaypelWindow::txtThreshold)
        .Field("sliderThreshold", &PaypelWindow::sliderThreshold)
        .Field("txtThresholdProgress", &PaypelWindow::txtThresholdProgress)
        .Field("accountCom", &PaypelWindow::accountCom);
}

namespace {
// The reward type that LevelsToNextCash counts as cash in UserInfo::passRewardInfo.
constexpr int32_t CashType = 2;

void SetActive(const engine::Ref<engine::Node>& node, bool active) {
    if (engine::Node* n = node.Get())
        n->SetActive(active);
}

// An unbound field reads as empty, which SendWithDraw refuses wherever the entry is required.
std::string TextOf(const engine::Ref<engine::InputField>& field) { return field ? field->Text() : std::string(); }
} // namespace

void PaypelWindow::Start() {
    for (auto* button : {btnCloseWallet.Get(), btnGetIt.Get(), btnCloseRedeem.Get()})
        ButtonExtension::AddListener(button, [this] { OnClickClose(); });
    ButtonExtension::AddListener(btnWithDraw.Get(), [this] { OnClickWithDraw(); });
    ButtonExtension::AddListener(btnOk1.Get(), [this] { OnClickOk1(); });
    ButtonExtension::AddListener(btnOk2.Get(), [this] { OnClickOk2(); });
    // Goes back to the balance page and leaves the window open, unlike the three buttons above.
    ButtonExtension::AddListener(btnCloseChoice.Get(), [this] { HideChoice(); });
    if (engine::Toggle* t = toggleKakao.Get())
        t->onValueChanged.AddListener([this, t](bool isOn) { OnToggle(t, isOn, &PaypelWindow::OnToggleKakao); });
    if (engine::Toggle* t = toggleNaver.Get())
        t->onValueChanged.AddListener([this, t](bool isOn) { OnToggle(t, isOn, &PaypelWindow::OnToggleNaver); });
}

void PaypelWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter, UIFrameWork::WindowHideAction hideAction,
                        const std::string& showTrigger) {
    // Taken before the move below, which leaves parameter null. Only the presence of a parameter
    // matters here, not its content.
    bool withCounter = static_cast<bool>(parameter);
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    SetActive(gaCashAndStrengt, withCounter);
    // All four pages are set, so the window starts at the balance whichever page was open last,
    // including the choice page, which HideComplete does not switch off.
    SetActive(gaWallet, true);
    SetActive(gaPaypal, false);
    SetActive(gaRedeemSuccess, false);
    SetActive(gaChoice, false);
}

// The current level is counted too: with Next = 12 and CurLevel = 10 the result is 3, for levels
// 10, 11 and 12.
int32_t PaypelWindow::LevelsToNextCash() {
    const UserInfo::PassRewardInfo& pending = UserInfo::passRewardInfo;
    // Both tests are needed: a pending reward for another level, or one that is not cash, falls
    // through to the distance to Next.
    if (pending.This == UserInfo::CurLevel && pending.Type == CashType)
        return 1;
    return pending.Next - UserInfo::CurLevel + 1;
}

void PaypelWindow::RefreshDisplay() {
    const int32_t usd = UserInfo::Usd;
    // Exactly one of the two nodes is on: 1999 cents shows cannotWithDraw, 2000 shows canWithDraw.
    SetActive(cannotWithDraw, usd < WithdrawThreshold);
    SetActive(canWithDraw, usd >= WithdrawThreshold);
    if (LocalizationText* t = txtNextCash.Get())
        t->SetInsertText(LevelsToNextCash());

    const Language language = LanguageData::CurLanguage();
    // Everything goes off first, since the language may have changed since the last refresh and
    // the old currency's card would otherwise stay beside the new one.
    for (auto* node : {&gaYen, &gaWon, &gaDollar, &gaRouble, &gaYenPart, &gaWonPart, &gaDollarPart, &gaRoublePart})
        SetActive(*node, false);
    struct Variant {
        engine::Ref<engine::Node>* node;
        engine::Ref<engine::Node>* part;
        engine::Ref<engine::Text>* text;
        engine::AssetRef<engine::Sprite>* card;
    };
    // Starts with null pointers that the code after the switch dereferences unchecked, so every
    // currency needs a case that fills all four members.
    Variant shown{};
    switch (WalletCurrency::Of(language)) {
    case WalletCurrency::Currency::Yen:
        // Installs of a later build than the second show the new yen notes.
        shown = {&gaYen, &gaYenPart, &txtYen, PlayerData::InstallVersion.Value() > 2 ? &spNewYen : &spOldYen};
        break;
    case WalletCurrency::Currency::Won:
        shown = {&gaWon, &gaWonPart, &txtWon, &spWon};
        break;
    case WalletCurrency::Currency::Rouble:
        shown = {&gaRouble, &gaRoublePart, &txtRouble, &spRouble};
        break;
    case WalletCurrency::Currency::Dollar:
        shown = {&gaDollar, &gaDollarPart, &txtDollar, &spDollar};
        break;
    }
    SetActive(*shown.node, true);
    SetActive(*shown.part, true);
    if (engine::Text* t = shown.text->Get())
        t->text = WalletCurrency::BalanceText(language, usd);
    if (engine::Image* card = imgCardIcon.Get()) {
        card->sprite = *shown.card;
        // The size is read after the sprite is assigned so that it fits the new card. The cast is
        // unchecked and relies on the card's node having a RectTransform.
        auto& rect = static_cast<engine::RectTransform&>(card->GetNode().GetTransform());
        rect.SetSizeDelta({card->PreferredWidth(), card->PreferredHeight()});
    }

    if (LocalizationText* t = txtThreshold.Get())
        t->SetInsertText(WalletCurrency::PlainText(language, WithdrawThreshold));
    if (engine::Slider* s = sliderThreshold.Get()) {
        s->SetMinValue(0);
        s->SetMaxValue(static_cast<float>(WithdrawThreshold));
        // A balance of 2500 is held at 2000, a full slider, and a negative one at 0. Setting the
        // value without notifying keeps a refresh from looking like player input.
        s->SetValueWithoutNotify(static_cast<float>(std::clamp(usd, 0, WithdrawThreshold)));
    }
    // Cut off at zero only, so a balance above the threshold appears here in full although the
    // slider stops at its end.
    if (engine::Text* t = txtThresholdProgress.Get())
        t->text = WalletCurrency::PlainText(language, std::max(usd, 0)) + " / " +
                  WalletCurrency::PlainText(language, WithdrawThreshold);
    if (engine::Text* t = txtCashAndStrengtCash.Get())
        t->text = WalletCurrency::PlainText(language, usd);
    if (engine::Text* t = txtCashAndStrengtStrength.Get())
        t->text = std::to_string(UserInfo::Strength);
}

void PaypelWindow::HideComplete() {
    UIBaseWindow::HideComplete();
    SetActive(gaWallet, false);
    SetActive(gaPaypal, false);
    SetActive(gaRedeemSuccess, false);
}

void PaypelWindow::OnClickWithDraw() {
    if (LanguageData::CurLanguage() == Language::Korean) {
        ShowChoice();
        return;
    }
    // Empties a service picked earlier under Korean, so that it is not sent with a request made in
    // another language.
    accountCom.clear();
    ShowPaypel();
}

void PaypelWindow::ShowChoice() {
    SetActive(gaWallet, false);
    SetActive(gaChoice, true);
}

void PaypelWindow::HideChoice() {
    SetActive(gaChoice, false);
    SetActive(gaWallet, true);
}

// These strings are compared in ShowPaypel and sent with the request, so their spelling has to
// stay the same in all these places.
void PaypelWindow::OnToggleKakao() { accountCom = "kakao"; }
void PaypelWindow::OnToggleNaver() { accountCom = "naver"; }

// Switching off also raises the event and is ignored. The choice must be stored before ShowPaypel,
// which picks the icon and prompt from accountCom.
void PaypelWindow::OnToggle(engine::Toggle* toggle, bool isOn, void (PaypelWindow::*choose)()) {
    if (!isOn)
        return;
    (this->*choose)();
    ShowPaypel();
    // Both switches go back off, ready for the next choice.
    toggle->SetIsOnWithoutNotify(false);
    // Uses the silent setter as well, so that no further event comes back into OnToggle. A toggle
    // left on would not report true when the same service is chosen again.
    for (engine::Toggle* other : {toggleKakao.Get(), toggleNaver.Get()})
        if (other)
            other->SetIsOnWithoutNotify(false);
}

void PaypelWindow::ShowPaypel() {
    SetActive(gaWallet, false);
    SetActive(gaChoice, false);
    SetActive(gaPaypal, true);
    if (LanguageData::CurLanguage() != Language::Korean)
        return;
    bool kakao = accountCom == "kakao";
    // Without a known service the form still opens, with the icon and prompt it had before.
    if (accountCom != "kakao" && accountCom != "naver")
        return;
    if (engine::Image* icon = koreanIcon.Get())
        icon->sprite = kakao ? spKakao : spNaver;
    if (LocalizationText* t = txtKoreanEmail.Get())
        t->SetKey(kakao ? TextKeys::KakaoAccountPrompt : TextKeys::NaverAccountPrompt);
}

// True means the request was handed to NetManager, not that the withdrawal was granted; the
// outcome arrives through the callbacks. False means a tip was shown and nothing was sent.
bool PaypelWindow::SendWithDraw(const std::string& account, const std::string& email, const std::string& name,
                                bool nameNeeded, void (PaypelWindow::*retry)()) {
    // Checked before the format, so an empty e-mail gets the tip about missing entries rather than
    // the one about an invalid address. Spaces alone count as filled in.
    if (account.empty() || email.empty() || (nameNeeded && name.empty())) {
        UITipsManager::Instance()->Show(TextKeys::AccountOrEmailEmpty);
        return false;
    }
    if (!StringExtensions::IsEmail(email)) {
        UITipsManager::Instance()->Show(TextKeys::EmailInvalid);
        return false;
    }
    // The balance is the server's to check: a refusal opens the error window and changes nothing.
    engine::Ref<PaypelWindow> self(this);
    // The answer may arrive after the window is gone, so both callbacks go through the Ref and
    // then do nothing. A retry runs the click handler again, which reads the fields afresh and
    // repeats the checks.
    NetManager::Instance()->WithDraw(
        [self] {
            if (self)
                self->OnWithDrawSuccess();
        },
        [self, retry] {
            if (PaypelWindow* w = self.Get())
                (w->*retry)();
        },
        account, email, name, accountCom);
    return true;
}

// This form has no name entry, so the name goes out empty and nameNeeded is false. Passing itself
// as the retry keeps a repeat on the same form.
void PaypelWindow::OnClickOk1() {
    SendWithDraw(TextOf(accountInput1), TextOf(emailInput1), "", false, &PaypelWindow::OnClickOk1);
}

void PaypelWindow::OnClickOk2() {
    SendWithDraw(TextOf(accountInput2), TextOf(emailInput2), TextOf(nameInput), true, &PaypelWindow::OnClickOk2);
}

// The choice page needs no switching here, because ShowPaypel turned it off on the way to the
// form.
void PaypelWindow::OnWithDrawSuccess() {
    SetActive(gaWallet, false);
    SetActive(gaPaypal, false);
    SetActive(gaRedeemSuccess, true);
}

void PaypelWindow::OnClickClose() { Hide(); }

// Tests the whole hierarchy, since a button can be active itself while its page is off. The first
// visible button in this order wins; with none visible the result is null.
engine::Button* PaypelWindow::BackButton() const {
    for (const auto* button : {&btnCloseChoice, &btnCloseRedeem, &btnCloseWallet, &btnGetIt})
        if (engine::Button* b = button->Get(); b && b->GetNode().ActiveInHierarchy())
            return b;
    return nullptr;
}
