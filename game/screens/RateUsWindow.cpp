/*
 * Lets the player choose a number of stars and acts on it when submit is pressed. The choice lives
 * in selectStartCount: a star press sets it, RefreshStarDisplay draws it, and OnClickSubmit
 * compares it with the number of star buttons. Submit stays disabled until the first star press,
 * so a rating of 0 cannot be sent by the button.
 */
#include "game/screens/RateUsWindow.h"

#include "game/flow/GameEntry.h"
#include "game/platform/PlatformController.h"
#include "game/ui/ButtonExtension.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"

BoolData RateUsWindow::IsRated{"IsRated", false};

void RateUsWindow::Start() {
    IsRated.SetValue(true); // offered once: this is its first show
    // The stars and the submit button answer without the click sound and vibration.
    for (size_t i = 0; i < btnStars.size(); ++i)
        if (engine::Button* star = btnStars[i].Get()) {
            // Copied for each button, because the loop variable has moved on by the time a star is
            // pressed. The first star stands for 1.
            int count = static_cast<int>(i) + 1;
            star->onClick.AddListener([this, count] { OnClickStar(count); });
        }
    if (engine::Button* submit = btnSubmit.Get()) {
        submit->SetInteractable(false);
        submit->onClick.AddListener([this] { OnClickSubmit(); });
    }
    ButtonExtension::AddListener(btnClose.Get(), [this] { OnClickClose(); });
    ButtonExtension::AddListener(btnNo.Get(), [this] { OnClickClose(); });
    RefreshStarDisplay();
}

// A later press simply replaces the count, so the rating can go down as well as up before it is
// submitted.
void RateUsWindow::OnClickStar(int showCount) {
    selectStartCount = showCount;
    if (engine::Button* submit = btnSubmit.Get())
        submit->SetInteractable(true);
    for (auto& part : selectParts)
        if (part)
            part->SetActive(true);
    RefreshStarDisplay();
}

void RateUsWindow::RefreshStarDisplay() {
    for (size_t i = 0; i < btnStars.size(); ++i) {
        engine::Button* star = btnStars[i].Get();
        auto* image = star ? star->GetNode().GetComponent<engine::Image>() : nullptr;
        // Stars below the count are lit: a count of 3 lights indexes 0, 1 and 2. At the first call
        // the count is 0 and all of them are unlit.
        if (image)
            image->sprite = static_cast<int>(i) < selectStartCount ? selectSp : unSelectSp;
    }
}

void RateUsWindow::OnClickSubmit() {
    // Full marks follow the length of the list: with five stars only a count of 5 opens the page,
    // and 4 just closes the popup.
    if (selectStartCount == static_cast<int>(btnStars.size()))
        PlatformController::OpenURL(GameEntry::buildInfo.AndroidAppUrl);
    Hide();
}

void RateUsWindow::OnClickClose() {
    Hide();
}

TRAYFALL_COMPONENT(RateUsWindow) {
    type.Field("btnStars", &RateUsWindow::btnStars)
        .Field("selectSp", &RateUsWindow::selectSp)
        .Field("unSelectSp", &RateUsWindow::unSelectSp)
        .Field("selectParts", &RateUsWindow::selectParts)
        .Field("btnSubmit", &RateUsWindow::btnSubmit)
        .Field("btnClose", &RateUsWindow::btnClose)
        .Field("btnNo", &RateUsWindow::btnNo);
}
