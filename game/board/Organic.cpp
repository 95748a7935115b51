/*
 * Reads the account's mode number and applies it to an element's position or an object's
 * visibility.
 */
#include "game/board/Organic.h"

#include "game/net/UserInfo.h"

#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/ui/RectTransform.h"

int Organic::N1() {
    return accountN1 ? accountN1() : UserInfo::N1;
}

void OrganicPosition::Apply(int n1) {
    if (n1 != 1)
        return;
    if (engine::RectTransform* rect = CachedRectTransform())
        rect->SetAnchoredPosition({pos.x, pos.y});
}

void OrganicVisible::RefreshDisplay(int n1) {
    // With `visible` false, a flag of 0 shows the object and 1 hides it.
    GetNode().SetActive((n1 == 1) == visible);
}

TRAYFALL_COMPONENT(OrganicPosition) {
    type.Field("pos", &OrganicPosition::pos);
}
TRAYFALL_COMPONENT(OrganicVisible) {
    type.Field("visible", &OrganicVisible::visible);
}
