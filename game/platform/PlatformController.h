// Device services over the host bridge: the start-up handshake, vibration with its persisted on/off
// switch, device language and country, app version, screen notch and account sign-in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PlatformController {
public:
    // The store key of the vibration switch: an integer, 1 = on; absent counts as on.
    static constexpr const char* IsVibratorKey = "IsVibrator";

    // The host's language and country ("en_US"), fetched on first use of Language or Country.
    static inline std::string LanguageAndCountry;
    // [delay, duration] of the last vibration, reused for every one.
    static inline std::vector<int64_t> pattern{0, 0};
    static inline std::function<void()> SuccessAction;
    static inline std::function<void()> FailAction;

    // Tells the host that the game is ready; the first use of the bridge. Called once by the boot.
    static void Init();
    static bool IsIOSPlatform() { return false; }

    static bool IsVibrator();
    static void SetIsVibrator(bool on);
    // Vibrates through the host when the switch is on; the game always asks (0, duration, -1).
    static void Vibrator(int64_t delayMillisecond, int64_t vibratorMillisecond, int32_t repeat);

    static std::string GetLanguageAndCountry();
    // The part before the first "_", upper-cased ("EN").
    static std::string Language();
    // The part after the first "_" up to the next "_", upper-cased ("US"); empty without a "_".
    static std::string Country();
    // Asked from the host each time.
    static std::string GetVersionName();
    static int GetNotchHeight() { return 0; }

    // The platform's URL opener, on the host: the rating screen sends full marks to the store page.
    static void OpenURL(const std::string& url);

    static bool IsLogin();
    static void GameLogin(std::function<void()> successAction, std::function<void()> failAction);
    // From the bridge, with the joined token (which is never logged).
    static void LoginSuccess(const std::string& idToken);
    static void LoginFail();

    // Back to the start-up state (a new run).
    static void Reset();
};
