// The reward windows' one way to offer a rewarded video: with none ready the player is told so by
// the tip "没有视频广告的提示"; otherwise the video plays and the window's callback runs when the
// host reports the reward (once per video: AdController sees to that), while the window still exists.
#pragma once

#include "engine/core/Object.h"
#include "game/platform/AdController.h"

namespace RewardedVideo {

// Shows the no-video tip; false.
bool RefuseNoneReady();

template <class T> bool Play(T* owner, void (T::*onRewarded)(), const char* reason) {
    if (!AdController::IsRewardedAdReady())
        return RefuseNoneReady();
    engine::Ref<T> self(owner);
    AdController::ShowRewardedAd(
        [self, onRewarded] {
            if (T* t = self.Get())
                (t->*onRewarded)();
        },
        reason);
    return true;
}

} // namespace RewardedVideo
