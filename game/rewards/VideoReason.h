// The reasons (placements) handed to the rewarded-video call by the windows that offer a video.
#pragma once

struct VideoReason {
    static constexpr const char* multiStar = "multi_star";
    static constexpr const char* videoShop = "video_shop";
    static constexpr const char* boxOut = "box_out";
    static constexpr const char* timeOut = "time_out";
    static constexpr const char* purchaseCoin = "purchase_coin";
};
