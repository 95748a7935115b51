/*
 * Shows two chests, one for levels passed and one for stars collected, and pays out the one that
 * is claimed. The saved chest number picks a row of the matching table; the refresh methods turn
 * that row and the player's progress into plain values, and ShowPart writes them to either half of
 * the window. A claim looks its row up again, tests the threshold itself, then pays and moves the
 * chest number on inside one transaction. The refresh comes after it, so the display already reads
 * the new number.
 */
#include "game/rewards/TaskWindow.h"
#include "engine/io/Prefs.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "game/localization/LocalizationText.h"
#include "game/persistence/PlayerData.h"
#include "game/rewards/RewardInfo.h"
#include "game/tables/GameData.h"
#include "game/tables/TextKeys.h"
#include "game/ui/ButtonExtension.h"
#include "game/ui/UITipsManager.h"

#include <algorithm>

TRAYFALL_COMPONENT(TaskWindow) {
    type.Field("gaLevelBox", &TaskWindow::gaLevelBox)
        .Field("txtLevelTitle", &TaskWindow::txtLevelTitle)
        .Field("txtLevelProgress", &TaskWindow::txtLevelProgress)
        .Field("sliderLevel", &TaskWindow::sliderLevel)
        .Field("gaLevelRewardCoin", &TaskWindow::gaLevelRewardCoin)
        .Field("gaLevelRewardFreeze", &TaskWindow::gaLevelRewardFreeze)
        .Field("gaLevelRewardRemind", &TaskWindow::gaLevelRewardRemind)
        .Field("txtLevelRewardCoin", &TaskWindow::txtLevelRewardCoin)
        .Field("txtLevelRewardFreeze", &TaskWindow::txtLevelRewardFreeze)
        .Field("txtLevelRewardRemind", &TaskWindow::txtLevelRewardRemind)
        .Field("btnClaimLevelReward", &TaskWindow::btnClaimLevelReward)
        .Field("gaCollectionBox", &TaskWindow::gaCollectionBox)
        .Field("txtCollectionTitle", &TaskWindow::txtCollectionTitle)
        .Field("txtCollectionProgress", &TaskWindow::txtCollectionProgress)
        .Field("sliderCollecttion", &TaskWindow::sliderCollecttion)
        .Field("gaCollectionRewardCoin", &TaskWindow::gaCollectionRewardCoin)
        .Field("gaCollectionRewardFreeze", &TaskWindow::gaCollectionRewardFreeze)
        .Field("gaCollectionRewardRemind", &TaskWindow::gaCollectionRewardRemind)
        .Field("txtCollectionRewardCoin", &TaskWindow::txtCollectionRewardCoin)
        .Field("txtCollectionRewardFreeze", &TaskWindow::txtCollectionRewardFreeze)
        .Field("txtCollectionRewardRemind", &TaskWindow::txtCollectionRewardRemind)
        .Field("btnClaimCollectionReward", &TaskWindow::btnClaimCollectionReward)
        .Field("btnClose", &TaskWindow::btnClose);
}

namespace {
// A reward of 0 hides its row, though the text is still written as "x0". Row and text are tested
// separately, so either may be unset.
void ShowReward(const engine::Ref<engine::Node>& row, const engine::Ref<engine::Text>& text, int amount) {
    if (engine::Node* n = row.Get())
        n->SetActive(amount != 0);
    if (engine::Text* t = text.Get())
        t->text = "x" + std::to_string(amount);
}

// The row of `id` in a chest table; none past its end.
template <class Row> const Row* RowOf(const std::map<int, Row>& table, int id) {
    // The pointer leads into the table itself and holds only while that entry stays in the map, so
    // callers use it within one call and don't store it.
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}
} // namespace

void TaskWindow::Start() {
    ButtonExtension::AddListener(btnClaimLevelReward.Get(), [this] { OnClickClaimLevel(); });
    ButtonExtension::AddListener(btnClaimCollectionReward.Get(), [this] { OnClickClaimCollection(); });
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
}

void TaskWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter, UIFrameWork::WindowHideAction hideAction,
                      const std::string& showTrigger) {
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    // The tables must be loaded before the two refreshes, which look their rows up in them.
    GameData::Load();
    RefreshLevelBoxDisplay();
    RefreshCollectionBoxDisplay();
}

// The values fill ChestPart by position, so they must keep the order of its fields. Neighbours
// often share a type, so swapping two of them, such as the freeze and remind rows, would still
// compile.
TaskWindow::ChestPart TaskWindow::LevelPart() const {
    return {gaLevelBox,           txtLevelTitle,        txtLevelProgress,    sliderLevel,
            gaLevelRewardCoin,    gaLevelRewardFreeze,  gaLevelRewardRemind, txtLevelRewardCoin,
            txtLevelRewardFreeze, txtLevelRewardRemind, btnClaimLevelReward};
}

TaskWindow::ChestPart TaskWindow::CollectionPart() const {
    return {gaCollectionBox,           txtCollectionTitle,        txtCollectionProgress,    sliderCollecttion,
            gaCollectionRewardCoin,    gaCollectionRewardFreeze,  gaCollectionRewardRemind, txtCollectionRewardCoin,
            txtCollectionRewardFreeze, txtCollectionRewardRemind, btnClaimCollectionReward};
}

// Works only from its arguments, so both chests share it. The caller decides `claimable`; it must
// agree with value >= threshold, or the button's text and its count would contradict each other.
void TaskWindow::ShowPart(const ChestPart& part, int titleValue, int value, int threshold, bool claimable, int coins,
                          int freezes, int reminds, const char* oneMore, const char* manyMore) {
    if (engine::Node* box = part.box.Get())
        box->SetActive(true);
    if (LocalizationText* t = part.title.Get())
        t->SetInsertText(titleValue);
    // The value is not capped: 12 stars for a chest of 10 read "12/10".
    if (engine::Text* t = part.progress.Get())
        t->text = std::to_string(value) + "/" + std::to_string(threshold);
    if (engine::Slider* s = part.slider.Get()) {
        // The maximum goes in first, so the value is set against this chest's range and not the
        // previous one's.
        s->SetMaxValue(static_cast<float>(threshold));
        s->SetValue(static_cast<float>(value));
    }
    if (engine::Button* b = part.claim.Get()) {
        b->SetInteractable(claimable);
        // A chest that is not ready yet says on its button what it waits for.
        int missing = threshold - value;
        // With a threshold of 10, a value of 9 picks `oneMore` with "1" and 7 picks `manyMore`
        // with "3". At 12 `missing` is -2, but the key is Claim and the inserted count is held at
        // 0.
        const char* key = claimable ? TextKeys::Claim : missing == 1 ? oneMore : manyMore;
        for (LocalizationText* label : b->GetNode().GetComponentsInChildren<LocalizationText>()) {
            label->SetKey(key);
            label->SetInsertText(std::to_string(std::max(missing, 0)));
        }
    }
    ShowReward(part.rewardCoin, part.txtCoin, coins);
    ShowReward(part.rewardFreeze, part.txtFreeze, freezes);
    ShowReward(part.rewardRemind, part.txtRemind, reminds);
}

// Both claims call this inside their transaction, since it doesn't open one itself. The tip
// appears even for a row whose amounts are all 0.
void TaskWindow::Pay(int coins, int freezes, int reminds) {
    UITipsManager::Instance()->Show(TextKeys::RewardGiven);
    if (coins != 0)
        AddPlayerProp(PropType::Coin, coins);
    if (freezes != 0)
        AddPlayerProp(PropType::Freeze, freezes);
    if (reminds != 0)
        AddPlayerProp(PropType::Remind, reminds);
}

void TaskWindow::RefreshLevelBoxDisplay() {
    const auto* row = RowOf(GameData::LevelBoxInfoDic(), PlayerData::CurLevelChestLevel().Value());
    if (!row) {
        if (engine::Node* box = gaLevelBox.Get())
            box->SetActive(false);
        return;
    }
    // The current level is not passed yet. With unlockLevel 10, standing at level 10 shows "9/10"
    // and can't be claimed; level 11 shows "10/10" and can.
    const int passed = PlayerData::CurLevel().Value() - 1;
    ShowPart(LevelPart(), row->unlockLevel, passed, row->unlockLevel, row->unlockLevel < PlayerData::CurLevel().Value(),
             row->coinCount, row->freezeCount, row->remindCount, TextKeys::OneLevelStillToPass,
             TextKeys::LevelsStillToPass);
}

void TaskWindow::RefreshCollectionBoxDisplay() {
    const auto* row = RowOf(GameData::CollectionBoxInfoDic(), PlayerData::CurCollectionChestLevel().Value());
    if (!row) {
        if (engine::Node* box = gaCollectionBox.Get())
            box->SetActive(false);
        return;
    }
    const int collected = PlayerData::CollectionCount().Value();
    // The star count needed serves as both the title's number and the threshold.
    ShowPart(CollectionPart(), row->collectionCount, collected, row->collectionCount, collected >= row->collectionCount,
             row->coinCount, row->freezeCount, row->remindCount, TextKeys::OneStarStillToCollect,
             TextKeys::StarsStillToCollect);
}

void TaskWindow::OnClickClaimLevel() {
    const auto* row = RowOf(GameData::LevelBoxInfoDic(), PlayerData::CurLevelChestLevel().Value());
    // The button is usable only at the threshold; a click that slips past it claims nothing.
    if (!row || row->unlockLevel >= PlayerData::CurLevel().Value())
        return;
    // Paid and advanced in one commit: a claim is never half made.
    engine::PlayerPrefs::Transaction([&] {
        // `row` was fetched before the chest number changes, so it still describes the chest being
        // claimed.
        Pay(row->coinCount, row->freezeCount, row->remindCount);
        PlayerData::CurLevelChestLevel().SetValue(PlayerData::CurLevelChestLevel().Value() + 1);
    });
    // Levels passed are not used up by a claim, so the next chest may be claimable straight away.
    RefreshLevelBoxDisplay();
}

void TaskWindow::OnClickClaimCollection() {
    const auto* row = RowOf(GameData::CollectionBoxInfoDic(), PlayerData::CurCollectionChestLevel().Value());
    // This test also keeps the subtraction below from taking the star count under zero.
    if (!row || PlayerData::CollectionCount().Value() < row->collectionCount)
        return;
    engine::PlayerPrefs::Transaction([&] {
        Pay(row->coinCount, row->freezeCount, row->remindCount);
        // The surplus carries over to the next chest.
        PlayerData::CollectionCount().SetValue(PlayerData::CollectionCount().Value() - row->collectionCount);
        // With 23 stars and a chest of 20, the claim leaves 3; a next chest of 30 then shows
        // "3/30".
        PlayerData::CurCollectionChestLevel().SetValue(PlayerData::CurCollectionChestLevel().Value() + 1);
    });
    RefreshCollectionBoxDisplay();
}

// The back button leads here too, as BackButton() returns btnClose. Nothing is claimed on the way
// out.
void TaskWindow::OnClickClose() {
    Hide();
}
