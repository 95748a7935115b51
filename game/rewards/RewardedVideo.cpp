/*
 * Shows the no-video tip and returns false, so Play can pass that on as its own result.
 */
#include "game/rewards/RewardedVideo.h"

#include "game/tables/TextKeys.h"
#include "game/ui/UITipsManager.h"

bool RewardedVideo::RefuseNoneReady() {
    UITipsManager::Instance()->Show(TextKeys::NoRewardedVideo);
    return false;
}
