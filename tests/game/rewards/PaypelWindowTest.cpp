// The cash wallet: the balance in each selectable language's currency, the threshold, the levels
// to the next cash reward, the e-mail check, and withdrawals the real server pays or refuses.
#include "game/persistence/PlayerData.h"
#include "game/rewards/PaypelWindow.h"
#include "game/rewards/WalletCurrency.h"
#include "game/tables/TextKeys.h"
#include "tests/game/rewards/RewardsFixture.h"

namespace {

// ---- the currency of each language, as the balance shows it ----

struct CurrencyCase {
    // Serves as the suffix of the generated test name, so it must be unique in the suite and made
    // of letters and digits.
    const char* name;
    const char* locale;
    // The balance in US cents, whatever the language: 2050 is 20.50 dollars. The other currencies
    // are worked out from it.
    int32_t usd;
    const char* balance; // the balance text with its size mark-up
    // Must be one of the four node names listed in the test, which compares it as text and also
    // picks the balance text by it.
    const char* shownNode;
    const char* card;
    // Matters for the Japanese card: build 2 gets the old notes, while the default of 100 gets the
    // new ones. The other cases leave it at the default.
    int installVersion = 100; // the build of the first start
    // GoogleTest finds this function by the argument's type and prints the case by its name
    // instead of dumping the struct's bytes.
    friend void PrintTo(const CurrencyCase& c, std::ostream* os) { *os << c.name; }
};

class WalletCurrencyTest : public RewardsTest, public ::testing::WithParamInterface<CurrencyCase> {
protected:
    void SetUp() override {
        // The base SetUp starts the host with this locale and applies the text language, so a
        // change after that call would come too late.
        locale = GetParam().locale;
        RewardsTest::SetUp();
    }
};

TEST_P(WalletCurrencyTest, TheBalanceReadsInTheLanguagesCurrencyOnItsCard) {
    const CurrencyCase& c = GetParam();
    // Balance and install version are set before the window opens, because the test reads what the
    // opening draws and asks for no refresh afterwards.
    UserInfo::Usd = c.usd;
    PlayerData::InstallVersion.SetValue(c.installVersion);
    auto* window = Open<PaypelWindow>("PaypelWindow");
    ASSERT_NE(window, nullptr);
    // Pairs each node with its name so that one loop can check all four: the expected one must be
    // visible and the other three hidden.
    std::vector<std::pair<std::string, engine::Ref<engine::Node>*>> nodes = {
        {"gaDollar", &window->gaDollar}, {"gaYen", &window->gaYen}, {"gaWon", &window->gaWon},
        {"gaRouble", &window->gaRouble}};
    for (auto& [name, node] : nodes)
        EXPECT_EQ((*node)->ActiveSelf(), name == c.shownNode) << name;
    // Picks the text that belongs to the visible node. The last branch takes whatever is left, so
    // a misspelt shownNode ends up at the rouble text, after the loop above has already failed.
    engine::Ref<engine::Text>* text = std::string(c.shownNode) == "gaDollar" ? &window->txtDollar
                                      : std::string(c.shownNode) == "gaYen" ? &window->txtYen
                                      : std::string(c.shownNode) == "gaWon" ? &window->txtWon
                                                                             : &window->txtRouble;
    EXPECT_EQ((*text)->text, c.balance);
    // Stops the test when no picture is set, since the next line reads the sprite's name.
    ASSERT_TRUE(window->imgCardIcon->sprite);
    EXPECT_EQ(window->imgCardIcon->sprite->Name(), std::string("UI/") + c.card);
    EXPECT_FLOAT_EQ(static_cast<engine::RectTransform&>(window->imgCardIcon->GetNode().GetTransform()).SizeDelta().x,
                    window->imgCardIcon->PreferredWidth())
        << "the card is sized to its picture";
}

// The amounts follow from the cents. Korean takes ten won a cent, 2050 * 10 = 20500; yen are one
// to one; Russian takes three quarters and drops the rest, 2050 * 3 / 4 = 1537.5 shown as 1537,
// and 3 * 3 / 4 = 2.25 shown as 2. Both Chinese variants stay in dollars.
INSTANTIATE_TEST_SUITE_P(
    SixLanguages, WalletCurrencyTest,
    ::testing::Values(CurrencyCase{"English", "en_US", 2050, "20.50", "gaDollar", "card_dollar"},
                      CurrencyCase{"EnglishCents", "en_US", 5, "0.05", "gaDollar", "card_dollar"},
                      CurrencyCase{"JapaneseYenOneToOne", "ja_JP", 2050, "2050<size=80>円</size>", "gaYen", "card_yen_new"},
                      CurrencyCase{"JapaneseEarlyInstallOldNotes", "ja_JP", 2050, "2050<size=80>円</size>", "gaYen",
                                   "card_yen_old", 2},
                      CurrencyCase{"KoreanTenWonACent", "ko_KR", 2050, "20500<size=80>원</size>", "gaWon", "card_won"},
                      CurrencyCase{"KoreanZeroUnchanged", "ko_KR", 0, "0<size=80>원</size>", "gaWon", "card_won"},
                      CurrencyCase{"RussianThreeQuartersCut", "ru_RU", 2050, "<size=120>₽</size>1537", "gaRouble",
                                   "card_rouble"},
                      CurrencyCase{"RussianCutTowardZero", "ru_RU", 3, "<size=120>₽</size>2", "gaRouble", "card_rouble"},
                      CurrencyCase{"SimplifiedChineseInDollars", "zh_CN", 2050, "20.50", "gaDollar", "card_dollar"},
                      CurrencyCase{"TraditionalChineseInDollars", "zh_TW", 1999, "19.99", "gaDollar", "card_dollar"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalletCurrencyAmountTest, NegativeBalancesCutTowardZeroAndKoreanLeavesThemUnchanged) {
    // -5 * 3 / 4 is -3.75, and cutting toward zero gives -3 where rounding down would give -4.
    EXPECT_EQ(WalletCurrency::ShownAmount(Language::Russian, -5), -3);
    // The factor of ten applies to positive balances; a negative one comes back as it is, -5 and
    // not -50.
    EXPECT_EQ(WalletCurrency::ShownAmount(Language::Korean, -5), -5);
    // 214748364 is the largest balance whose tenfold still fits in 32 bits: 2147483640 lies just
    // below the limit of 2147483647.
    EXPECT_EQ(WalletCurrency::ShownAmount(Language::Korean, 214748364), 2147483640LL) << "no overflow";
    // Plain text carries the currency sign itself and no size mark-up, unlike the wallet's balance
    // text, which reads "20.50" without a sign.
    EXPECT_EQ(WalletCurrency::PlainText(Language::English, 2000), "$20.00");
    EXPECT_EQ(WalletCurrency::PlainText(Language::Korean, 2000), "20000원");
}

// ---- the pages and the withdrawal ----

class PaypelWindowTest : public RewardsTest {
protected:
    void SetUp() override {
        RewardsTest::SetUp();
        // Signing in needs the server and host that the base SetUp started. It also supplies the
        // account id that the queries below depend on.
        SignIn();
    }
    PaypelWindow* OpenWallet() {
        auto* w = Open<PaypelWindow>("PaypelWindow");
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Counts the rows on the server, not anything the client believes, so a withdrawal shown as
    // paid but not booked is noticed.
    int64_t Withdrawals() {
        return Count("SELECT COUNT(*) FROM withdrawals WHERE account_id = " + UserInfo::UserId());
    }
    // Needs a balance of at least 2000 cents set beforehand, or the withdraw button is not
    // offered. It suits languages other than Korean, where a choice page comes before the form.
    PaypelWindow* ToForm() {
        PaypelWindow* w = OpenWallet();
        w->btnWithDraw->Press();
        EXPECT_TRUE(w->gaPaypal->ActiveSelf());
        return w;
    }
};

TEST_F(PaypelWindowTest, BelowTwentyDollarsNoWithdrawalIsOffered) {
    // 1999 and 2000 cents are the two sides of the limit, so the test pins the comparison as "2000
    // or more".
    UserInfo::Usd = 1999;
    PaypelWindow* w = OpenWallet();
    EXPECT_TRUE(w->cannotWithDraw->ActiveSelf());
    EXPECT_FALSE(w->canWithDraw->ActiveSelf());
    // Checked in the hierarchy because the button may be hidden through its parent while its own
    // flag is still on.
    EXPECT_FALSE(w->btnWithDraw->GetNode().ActiveInHierarchy());
    EXPECT_EQ(TextOf(&w->txtThreshold->GetNode()), "Cash out from $20.00");
    w->Hide();
    // Lets the closing finish before the same window is shown again; w stays in use, and the
    // second opening has to pick up the new balance.
    rt.RunFrames(30);
    UserInfo::Usd = 2000;
    UIFrameWork::UIManager::Instance()->ShowWindow("PaypelWindow");
    rt.RunFrames(2);
    EXPECT_FALSE(w->cannotWithDraw->ActiveSelf());
    EXPECT_TRUE(w->btnWithDraw->GetNode().ActiveInHierarchy());
}

TEST_F(PaypelWindowTest, TheLevelsToTheNextCashRewardCountFromTheAccountLevel) {
    UserInfo::CurLevel = 12;
    // The next cash comes at level 15 and the player stands at 12. Both ends count, so 15 - 12 + 1
    // = 4 levels have to be passed: 12, 13, 14 and 15.
    UserInfo::passRewardInfo = {.Id = 1, .This = 12, .Type = 4, .Amount = 1, .Multiple = 1, .Next = 15};
    EXPECT_EQ(PaypelWindow::LevelsToNextCash(), 4);
    // Type 2 is cash, so the reward of level 12 itself is the next one and just this level is left
    // to pass.
    UserInfo::passRewardInfo.Type = 2;
    EXPECT_EQ(PaypelWindow::LevelsToNextCash(), 1) << "cash pending for this very level";
    PaypelWindow* w = OpenWallet();
    EXPECT_EQ(TextOf(&w->txtNextCash->GetNode()), "Levels to the next cash reward: 1");
}

TEST_F(PaypelWindowTest, AWithdrawalTheServerPaysShowsTheSuccessPageOnlyAfterItsAnswer) {
    // Books the cash on the server and logs in again, so both sides hold 2500. Setting
    // UserInfo::Usd alone would end in a refusal, as the next test shows.
    GiveServerCash(2500);
    ASSERT_EQ(UserInfo::Usd, 2500);
    PaypelWindow* w = ToForm();
    EXPECT_TRUE(w->accountInput1->GetNode().ActiveInHierarchy()) << "outside Korean the form of account and e-mail";
    w->accountInput1->SetText("player-account");
    w->emailInput1->SetText("player@mail.com");
    w->btnOk1->Press();
    EXPECT_FALSE(w->gaRedeemSuccess->ActiveSelf()) << "not before the server has answered";
    EXPECT_TRUE(Shown("NetLoadingWindow"));
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(w->gaRedeemSuccess->ActiveSelf());
    EXPECT_FALSE(w->gaPaypal->ActiveSelf());
    // The withdrawal took 2000 of the 2500 cents, and the 500 left come from the server's answer.
    EXPECT_EQ(UserInfo::Usd, 500) << "the server's new balance";
    EXPECT_EQ(UserInfo::GCount, 1);
    EXPECT_EQ(Withdrawals(), 1);
    // A start value that differs from the expected empty text, so the check below passes only if
    // the row was really read.
    std::string company = "?";
    server->Db().Transaction([&](server::DbConnection& c) {
        auto row = c.Query("SELECT company, payout_account, email FROM withdrawals").at(0);
        company = server::AsText(row.at(0));
        EXPECT_EQ(server::AsText(row.at(1)), "player-account");
        EXPECT_EQ(server::AsText(row.at(2)), "player@mail.com");
    });
    EXPECT_EQ(company, "") << "\"AccountCom\" is sent, empty outside Korean";
    w->btnGetIt->Press();
    rt.RunFrames(30);
    EXPECT_FALSE(Shown("PaypelWindow"));
}

TEST_F(PaypelWindowTest, AWithdrawalTheServerRefusesTakesItsBalanceAndShowsTheErrorWindow) {
    UserInfo::Usd = 2500; // the client believes it; the server's balance is 0
    // The form opens because the page goes by the client's balance. The server decides by its own
    // ledger, which holds no cash for this new account.
    PaypelWindow* w = ToForm();
    w->accountInput1->SetText("player-account");
    w->emailInput1->SetText("player@mail.com");
    w->btnOk1->Press();
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(Shown("NetErrorWindow"));
    EXPECT_FALSE(w->gaRedeemSuccess->ActiveSelf());
    EXPECT_TRUE(w->gaPaypal->ActiveSelf()) << "the form stays for another try";
    // The refusal brought a fresh login, whose balance the form was sent again with, and refused
    // again: the player is asked.
    EXPECT_EQ(UserInfo::Usd, 0) << "the server's balance";
    EXPECT_EQ(UserInfo::GCount, 0);
    EXPECT_TRUE(NetErrorWindow::OnClose) << "a withdrawal may be left undone";
    EXPECT_EQ(Withdrawals(), 0);
    EXPECT_EQ(server->LedgerSum(AccountId(), "usd"), 0);
    // The error window's button sends the same form again (and the server refuses again).
    ASSERT_TRUE(NetErrorWindow::OnConfirm);
    // Runs the window's stored callback as its button would. It must resend the filled form
    // without the player typing again, and still book nothing.
    NetErrorWindow::OnConfirm();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Withdrawals(), 0);
}

struct FormCase {
    const char* name;
    const char* account;
    const char* email;
    // Also selects the branch of the test: a key means the form is stopped on the client, null
    // means a request goes out.
    const char* tip; // none: the form is sent
    friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
};

class WithdrawalFormTest : public PaypelWindowTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(WithdrawalFormTest, TheFormIsSentOnlyComplete) {
    const FormCase& c = GetParam();
    // Set on the client alone, which is enough to reach the form. Whether the server then pays or
    // refuses does not matter here, just whether anything was sent.
    UserInfo::Usd = 2500;
    PaypelWindow* w = ToForm();
    w->accountInput1->SetText(c.account);
    w->emailInput1->SetText(c.email);
    w->btnOk1->Press();
    if (c.tip) {
        EXPECT_TRUE(TipShown(c.tip));
        EXPECT_FALSE(Shown("NetLoadingWindow")) << "nothing is sent";
    } else {
        EXPECT_TRUE(TipKeys().empty());
        EXPECT_TRUE(Shown("NetLoadingWindow")) << "the request is on its way";
        // The answer is awaited so that the request ends inside the test and not during the
        // teardown.
        ASSERT_TRUE(Answered());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EmailPattern, WithdrawalFormTest,
    ::testing::Values(FormCase{"EndingOfOneLetter", "acc", "a@b.c", TextKeys::EmailInvalid},
                      FormCase{"EndingOfTwoLetters", "acc", "a@b.co", nullptr},
                      FormCase{"BlanksAroundAValidAddress", "acc", "  player@mail.com  ", nullptr},
                      FormCase{"NoAtSign", "acc", "player.mail.com", TextKeys::EmailInvalid},
                      FormCase{"NoDotAfterTheAtSign", "acc", "player@mail", TextKeys::EmailInvalid},
                      FormCase{"NothingBeforeTheAtSign", "acc", "@mail.com", TextKeys::EmailInvalid},
                      FormCase{"SubdomainsAndALongEnding", "acc", "p.l-ay_er@mail.eu.example", nullptr},
                      FormCase{"EmptyAccount", "", "player@mail.com", TextKeys::AccountOrEmailEmpty},
                      FormCase{"EmptyEmail", "acc", "", TextKeys::AccountOrEmailEmpty}),
    [](const auto& info) { return std::string(info.param.name); });

class KoreanWithdrawalTest : public PaypelWindowTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which hands it to the host.
        locale = "ko_KR";
        PaypelWindowTest::SetUp();
    }
};

TEST_F(KoreanWithdrawalTest, ChoosingNaverSendsItWithTheHoldersName) {
    GiveServerCash(2000);
    PaypelWindow* w = OpenWallet();
    // ToForm cannot be used here, since it expects the form right after this press and Korean
    // shows the choice first.
    w->btnWithDraw->Press();
    EXPECT_TRUE(w->gaChoice->ActiveSelf()) << "Korean players choose the payout service first";
    EXPECT_FALSE(w->gaWallet->ActiveSelf());
    w->btnCloseChoice->Press();
    EXPECT_TRUE(w->gaWallet->ActiveSelf()) << "the choice goes back to the balance";
    w->btnWithDraw->Press();
    // Switching the toggle on acts as the choice: the service is kept in accountCom and both
    // toggles go back to off, so the toggles cannot be asked later what was chosen.
    w->toggleNaver->SetIsOn(true);
    EXPECT_EQ(w->accountCom, "naver");
    EXPECT_TRUE(w->gaPaypal->ActiveSelf());
    EXPECT_FALSE(w->toggleNaver->IsOn());
    EXPECT_FALSE(w->toggleKakao->IsOn());
    EXPECT_EQ(w->koreanIcon->sprite->Name(), "UI/service_naver");
    EXPECT_EQ(TextOf(&w->txtKoreanEmail->GetNode()), "Naver 계정을 입력하세요");
    ASSERT_TRUE(w->nameInput->GetNode().ActiveInHierarchy()) << "the Korean form asks for the holder's name";

    w->accountInput2->SetText("naver-id");
    w->emailInput2->SetText("player@naver.example");
    // Account and e-mail are filled, the name is still empty. The same tip covers all three
    // fields, and no request may leave.
    w->btnOk2->Press();
    EXPECT_TRUE(TipShown(TextKeys::AccountOrEmailEmpty)) << "the name is needed too";
    EXPECT_FALSE(Shown("NetLoadingWindow"));
    w->nameInput->SetText("홍길동");
    w->btnOk2->Press();
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(w->gaRedeemSuccess->ActiveSelf());
    server->Db().Transaction([&](server::DbConnection& c) {
        auto row = c.Query("SELECT company, payout_name FROM withdrawals").at(0);
        EXPECT_EQ(server::AsText(row.at(0)), "naver");
        EXPECT_EQ(server::AsText(row.at(1)), "홍길동");
    });
    // Exactly the threshold was booked, so 2000 - 2000 leaves 0.
    EXPECT_EQ(UserInfo::Usd, 0);
}

} // namespace
