// Every key of the text table (LanguageInfo) that the game's code passes itself. Code names a
// key through these constants, never as a literal, and trayfall-pack refuses a text table that
// lacks one of them or leaves one without a text in a language the game can select.
//
// Keys are the system's own short Chinese phrases; the table gives the texts shown.
#pragma once

#include <array>
#include <string_view>

namespace TextKeys {

// Tips (UITipsManager.Show).
inline constexpr const char* ReachedMaxLevel = "已经到达最大关";              // all levels won
inline constexpr const char* NoRewardedVideo = "没有视频广告的提示";          // no rewarded video ready
inline constexpr const char* NotEnoughCoins = "金钱不够的提示";               // too few coins
inline constexpr const char* NoEnergyVideosLeft = "今天体力恢复次数已达上限"; // energy videos used up today
inline constexpr const char* NoWheelSpinsLeft = "看广告转转盘次数已用尽";     // wheel spins used up today
inline constexpr const char* RewardDoubled = "奖励已双倍发放";                // rewards paid twice
inline constexpr const char* RewardGiven = "奖励已发放";                      // rewards paid
inline constexpr const char* AccountOrEmailEmpty = "账户或邮箱不能为空";      // withdrawal form incomplete
inline constexpr const char* EmailInvalid = "邮箱格式错误";                   // withdrawal e-mail refused
inline constexpr const char* NetworkTip = "网络不给力的提示";        // the server's answer is missing; asking again
inline constexpr const char* DamagedGameFile = "游戏文件损坏的提示"; // loading screen: {0} = the damaged file

// The network-error window's messages.
inline constexpr const char* ConnectionLost = "网络错误提示";   // a request's answer did not come
inline constexpr const char* SignInLost = "登录失效提示";       // the server no longer knows the stored token
inline constexpr const char* AccountClosed = "账号已关闭提示";  // the server has closed the account
inline constexpr const char* UpdateNeeded = "版本过旧提示";     // the server refuses this version
inline constexpr const char* NoServer = "无法连接服务器提示";   // no server time or sign-in at start

// Labels that screens fill at run time (LocalizationText: a suffix or an inserted value {0}).
inline constexpr const char* LevelCaption = "关卡";                      // "Level" + suffix " 12"
inline constexpr const char* LevelsToNextCash = "距离下次现金奖励关卡";  // {0} = levels left
inline constexpr const char* LevelsToNextChest = "距离下个等级宝箱关卡"; // {0} = levels left
inline constexpr const char* LevelChestTitle = "通过关卡宝箱标题";       // {0} = level to pass
inline constexpr const char* CollectionChestTitle = "收集星星宝箱标题";  // {0} = stars to collect
inline constexpr const char* WheelSpinsLeft = "今日剩余次数";            // + suffix " 7/10"
inline constexpr const char* PotVideosNeeded = "还需观看视频";           // + suffix " 2 / 3"
inline constexpr const char* WithdrawFrom = "提现门槛";                  // {0} = the smallest withdrawal
inline constexpr const char* KakaoAccountPrompt = "请输入Kakao账户";     // Korean payout form, Kakao chosen
inline constexpr const char* NaverAccountPrompt = "请输入Naver账户";     // Korean payout form, Naver chosen
inline constexpr const char* Claim = "领取";                             // a chest's claim button, ready
inline constexpr const char* LevelsStillToPass = "还差关卡";             // {0} = levels a chest still waits for
inline constexpr const char* OneLevelStillToPass = "还差一关";           // the same, one level
inline constexpr const char* StarsStillToCollect = "还差星星";           // {0} = stars a chest still waits for
inline constexpr const char* OneStarStillToCollect = "还差一颗星";       // the same, one star

// The settings window's values.
inline constexpr const char* DeviceLanguage = "设备语言"; // the language follows the device
inline constexpr const char* LanguageOwnName = "语言名称"; // each language's cell: its own name ("日本語")
inline constexpr const char* Percent = "百分比";          // {0} = a volume or text size in percent

struct KeyUse {
    std::string_view key;
    std::string_view use; // what shows it, for the content tool's messages
    int arguments = 0;    // 1: every text holds the inserted value {0}
};

inline constexpr std::array All{
    KeyUse{ReachedMaxLevel, "tip: all levels won"},
    KeyUse{NoRewardedVideo, "tip: no rewarded video ready"},
    KeyUse{NotEnoughCoins, "tip: too few coins"},
    KeyUse{NoEnergyVideosLeft, "tip: no energy videos left today"},
    KeyUse{NoWheelSpinsLeft, "tip: no wheel spins left today"},
    KeyUse{RewardDoubled, "tip: rewards paid twice"},
    KeyUse{RewardGiven, "tip: rewards paid"},
    KeyUse{AccountOrEmailEmpty, "tip: withdrawal account or e-mail empty"},
    KeyUse{EmailInvalid, "tip: withdrawal e-mail refused"},
    KeyUse{NetworkTip, "tip: the server's answer is missing, asking again"},
    KeyUse{ConnectionLost, "network window: connection lost"},
    KeyUse{SignInLost, "network window: sign-in expired"},
    KeyUse{AccountClosed, "network window: account closed"},
    KeyUse{UpdateNeeded, "network window: update needed"},
    KeyUse{NoServer, "network window: no server at start"},
    KeyUse{DamagedGameFile, "loading screen: a damaged game file", 1},
    KeyUse{LevelCaption, "label: level caption"},
    KeyUse{LevelsToNextCash, "label: levels to the next cash reward", 1},
    KeyUse{LevelsToNextChest, "label: levels to the next level chest", 1},
    KeyUse{LevelChestTitle, "label: level chest title", 1},
    KeyUse{CollectionChestTitle, "label: collection chest title", 1},
    KeyUse{WheelSpinsLeft, "label: wheel spins left today"},
    KeyUse{PotVideosNeeded, "label: pot videos still needed"},
    KeyUse{WithdrawFrom, "label: the smallest withdrawal", 1},
    KeyUse{KakaoAccountPrompt, "label: Kakao account prompt"},
    KeyUse{NaverAccountPrompt, "label: Naver account prompt"},
    KeyUse{DeviceLanguage, "settings: the device's language"},
    KeyUse{LanguageOwnName, "settings: a language's own name"},
    KeyUse{Percent, "settings: a percentage", 1},
    KeyUse{Claim, "button: claim a chest"},
    KeyUse{LevelsStillToPass, "button: a chest waits for levels", 1},
    KeyUse{OneLevelStillToPass, "button: a chest waits for one level"},
    KeyUse{StarsStillToCollect, "button: a chest waits for stars", 1},
    KeyUse{OneStarStillToCollect, "button: a chest waits for one star"},
};

} // namespace TextKeys
