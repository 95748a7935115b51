// The reasons (ad placements) handed to the rewarded-video call, one per place that offers a video.
#pragma once

struct VideoReason {
    static constexpr const char* multiStar = "multi_star";
    static constexpr const char* videoShop = "video_shop";
    static constexpr const char* boxOut = "box_out";
    static constexpr const char* timeOut = "time_out";
    static constexpr const char* purchaseCoin = "purchase_coin";
    static constexpr const char* rotateWheel = "rotate_wheel";
    static constexpr const char* getPotCoin = "get_pot_coin";
    static constexpr const char* videoDoubleStarReward = "video_double_star_reward";
};
