/*
 * Draws the pot popup from the counts stored in PlayerData and turns watched videos into keys. A
 * click on the video button goes through RewardedVideo to WatchVideoCallback, which stores the key
 * and then has AddKey fly it to its place. With or without a flight, a key ends in KeyLanded,
 * which either redraws the window or pays the pot out and shows the box open. The stored counts,
 * not the icons on screen, decide when the pot opens.
 */
#include "game/rewards/PotWindow.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"
#include "game/localization/LocalizationText.h"
#include "game/persistence/PlayerData.h"
#include "game/platform/AnalysisController.h"
#include "game/rewards/RewardedVideo.h"
#include "game/rewards/VideoReason.h"
#include "game/ui/ButtonExtension.h"

#include <algorithm>
#include <fmt/format.h>

TRAYFALL_COMPONENT(PotWindow) {
    type.Field("btnClose", &PotWindow::btnClose)
        .Field("btnWatchVideo", &PotWindow::btnWatchVideo)
        .Field("txtWatchCount", &PotWindow::txtWatchCount)
        .Field("txtWatchVideoCount", &PotWindow::txtWatchVideoCount)
        .Field("keys", &PotWindow::keys)
        .Field("coinSlider", &PotWindow::coinSlider)
        .Field("txtCoinCount", &PotWindow::txtCoinCount)
        .Field("boxClosed", &PotWindow::boxClosed)
        .Field("boxOpend", &PotWindow::boxOpend)
        .Field("boxClosedMask", &PotWindow::boxClosedMask)
        .Field("spWatchVideoEnable", &PotWindow::spWatchVideoEnable)
        .Field("spWatchVideoDisable", &PotWindow::spWatchVideoDisable)
        .Field("trKeyOrigin", &PotWindow::trKeyOrigin)
        .Field("trFlyKey", &PotWindow::trFlyKey)
        .Field("keyPositions", &PotWindow::keyPositions);
}

namespace {
// An empty reference is skipped, so a prefab that leaves one of these parts out still works.
void SetActive(const engine::Ref<engine::Node>& node, bool active) {
    if (engine::Node* n = node.Get())
        n->SetActive(active);
}
} // namespace

void PotWindow::Start() {
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
    ButtonExtension::AddListener(btnWatchVideo.Get(), [this] { OnClickWatchVideo(); });
}

void PotWindow::Show(std::shared_ptr<UIFrameWork::WindowParameter> parameter, UIFrameWork::WindowHideAction hideAction,
                     const std::string& showTrigger) {
    UIBaseWindow::Show(std::move(parameter), std::move(hideAction), showTrigger);
    // PlayOpenBoxAnimation leaves the box open, so the closed look is put back here; a window
    // reused after a payout would otherwise start out opened.
    SetActive(boxClosed, true);
    SetActive(boxClosedMask, true);
    SetActive(boxOpend, false);
}

void PotWindow::RefreshDisplay() {
    const int coins = PlayerData::PotCoinCount.Value();
    const int held = PlayerData::WatchPotVideoCount.Value();
    if (engine::Text* t = txtCoinCount.Get())
        t->text = std::to_string(coins);
    if (engine::Slider* s = coinSlider.Get())
        s->SetValue(static_cast<float>(coins));
    if (engine::Button* b = btnWatchVideo.Get()) {
        // For whole coins this is the same test as the sprite's below: 999 turns the button off,
        // 1000 turns it on.
        b->SetInteractable(coins > VideosFrom - 1);
        if (auto* image = b->GetComponent<engine::Image>())
            image->sprite = coins >= VideosFrom ? spWatchVideoEnable : spWatchVideoDisable;
    }
    // Icons fill from the first: with 2 keys held, icons 0 and 1 show and icon 2 is hidden.
    for (size_t i = 0; i < keys.size(); ++i)
        SetActive(keys[i], static_cast<int>(i) < held);
    if (engine::Text* t = txtWatchCount.Get())
        t->text = fmt::format("{}/{}", held, KeysToOpen);
    // This text counts down while the one above counts up: with 1 key held they read " 2 / 3" and
    // "1/3".
    if (LocalizationText* t = txtWatchVideoCount.Get())
        t->SetSuffix(fmt::format(" {} / {}", KeysToOpen - held, KeysToOpen));
}

void PotWindow::OnClickWatchVideo() {
    AnalysisController::TraceEvent("click_tresure_watch", "");
    RewardedVideo::Play(this, &PotWindow::WatchVideoCallback, VideoReason::getPotCoin);
}

void PotWindow::WatchVideoCallback() {
    // The key is stored before its flight starts, so a flight that never finishes does not lose
    // it.
    PlayerData::WatchPotVideoCount.SetValue(PlayerData::WatchPotVideoCount.Value() + 1);
    AddKey();
}

void PotWindow::AddKey() {
    // A payout cut short (the app closed during the flight) leaves more keys than places; the key
    // then lands on the last place and the payout below completes.
    const int n = std::clamp(PlayerData::WatchPotVideoCount.Value(), 1, KeysToOpen);
    engine::Transform* flying = trFlyKey.Get();
    // n is at least 1, so n - 1 is a valid index from below, and the size test guards the other
    // end. The second key (n = 2) uses place 1 and icon 1.
    engine::Transform* landing = n - 1 < static_cast<int>(keyPositions.size()) ? keyPositions[n - 1].Get() : nullptr;
    engine::Node* key = n - 1 < static_cast<int>(keys.size()) ? keys[n - 1].Get() : nullptr;
    // Raised before the early exit as well, because KeyLanded lowers it on both paths. A counter,
    // unlike a flag, stays right when two flights overlap.
    ++addingKeys_;
    // Without the parts for a flight the key counts at once; returning without KeyLanded would
    // leave the counter up and a third key unpaid.
    if (!flying || !landing || !key || !trKeyOrigin) {
        KeyLanded();
        return;
    }
    flying->SetPosition(trKeyOrigin->Position());
    flying->GetNode().SetActive(true);
    // The callbacks hold references they can test, since the window or a node may be gone by the
    // time a tween ends.
    engine::Ref<PotWindow> self(this);
    engine::Ref<engine::Node> keyRef(key);
    engine::Ref<engine::Transform> landingRef(landing), flyingRef(flying);
    engine::Tweens::Move(*flying, landing->Position(), 0.3f)
        .SetUpdate(true)
        .OnComplete([self, keyRef, landingRef, flyingRef] {
            if (!self)
                return;
            if (flyingRef)
                flyingRef->GetNode().SetActive(false);
            // The window is still there even though the icon or its place is gone, so the key must
            // still be counted.
            if (!keyRef || !landingRef) {
                self->KeyLanded();
                return;
            }
            engine::Transform& keyTr = keyRef->GetTransform();
            // The resting place is read before the icon is moved to the landing point; the second
            // tween brings it back there.
            engine::Vector3 rest = keyTr.LocalPosition();
            keyTr.SetPosition(landingRef->Position());
            keyRef->SetActive(true);
            engine::Tweens::LocalMove(keyTr, rest, 0.2f).SetUpdate(true).OnComplete([self] {
                if (self)
                    self->KeyLanded();
            });
        });
}

void PotWindow::KeyLanded() {
    --addingKeys_;
    // The count is read afresh, so keys stored during the flight are included. With 3 held the
    // payout leaves 0; with 4 held it leaves 1.
    const int held = PlayerData::WatchPotVideoCount.Value();
    if (held < KeysToOpen) {
        RefreshDisplay();
        return;
    }
    PlayerData::WatchPotVideoCount.SetValue(held - KeysToOpen);
    // The pot's coins must be added before the pot is set to 0, or nothing would be paid.
    PlayerData::CoinCount().SetValue(PlayerData::CoinCount().Value() + PlayerData::PotCoinCount.Value());
    PlayerData::PotCoinCount.SetValue(0);
    PlayOpenBoxAnimation();
}

void PotWindow::PlayOpenBoxAnimation() {
    // Runs after the payout has changed the stored counts, so the window shows the empty pot and
    // the keys left over.
    RefreshDisplay();
    SetActive(boxClosed, false);
    SetActive(boxClosedMask, false);
    SetActive(boxOpend, true);
}

void PotWindow::OnClickClose() { Hide(); }
