// The reward windows' one way to offer a rewarded video: with none ready the player is told so by
// the tip "没有视频广告的提示"; otherwise the video plays and the window's callback runs when the
// host reports the reward, once, while the window still exists.
#pragma once

#include "engine/core/Object.h"
#include "game/platform/AdController.h"

#include <functional>
#include <memory>

namespace RewardedVideo {

// Shows the no-video tip; false.
bool RefuseNoneReady();

// One video pays once: a host that reports its reward again (the callback stays stored until the
// next video) runs nothing more.
template <class T> bool Play(T* owner, void (T::*onRewarded)(), const char* reason) {
    if (!AdController::IsRewardedAdReady())
        return RefuseNoneReady();
    engine::Ref<T> self(owner);
    auto paid = std::make_shared<bool>(false);
    AdController::ShowRewardedAd(
        [self, onRewarded, paid] {
            T* t = self.Get();
            if (!t || *paid)
                return;
            *paid = true;
            (t->*onRewarded)();
        },
        reason);
    return true;
}

} // namespace RewardedVideo
