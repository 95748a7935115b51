/*
 * Answers board events with feedback: a landing sound pitched by slot, and for a triple a punch of
 * the tray plus the combo counter's reaction.
 */
#include "game/board/BoardFeel.h"

#include "game/board/ComboCounter.h"
#include "game/foundation/SoundController.h"

#include "engine/core/Prefab.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

void BoardFeel::OnLanded(int slot) {
    // Slot 0 plays at pitch 1; with the default step of 0.06, slot 3 plays at 1.18.
    SoundController::Instance()->PlaySound(SoundType::ItemLand, false, 1 + landPitchStep * static_cast<float>(slot));
}

void BoardFeel::OnTriple(engine::Transform* tray) {
    // Without a tray only the punch is skipped; the combo still counts.
    if (tray) {
        // A punch ends where it started; one cut short by the next would leave the tray astray.
        punch_.Kill(true);
        punch_ = engine::Tweens::PunchPosition(*tray, trayPunch, trayPunchDuration, 3, 0.5f);
    }
    if (ComboCounter* combo = comboCounter.Get())
        combo->OnTriple();
}

TRAYFALL_COMPONENT(BoardFeel) {
    type.Field("comboCounter", &BoardFeel::comboCounter)
        .Field("trayPunch", &BoardFeel::trayPunch)
        .Field("trayPunchDuration", &BoardFeel::trayPunchDuration)
        .Field("landPitchStep", &BoardFeel::landPitchStep);
}
