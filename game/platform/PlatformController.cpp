/*
 * Passes device requests to the CrossAndroid bridge and keeps a little static state between calls:
 * the cached locale text, the vibration pattern and the two sign-in callbacks. Sign-in runs in two
 * halves: GameLogin stores the callbacks and asks the host, then LoginSuccess or LoginFail runs
 * the matching one. The persisted vibration switch decides whether Vibrator reaches the host at
 * all.
 */
#include "game/platform/PlatformController.h"

#include "engine/core/Log.h"
#include "game/persistence/PrefsData.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformEvent.h"

using CrossPlatform::CrossAndroid;

namespace {
// The vibration switch, an integer like the sound switches: on only when it reads exactly 1.
IntData vibratorSwitch{PlatformController::IsVibratorKey, 1};

std::string Upper(std::string text) {
    // Only the bytes a to z change, whatever the C locale is; digits and non-ASCII bytes pass
    // through.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void EnsureLanguageAndCountry() {
    // Empty stands for "not fetched yet", so an empty answer from the host is asked for again on
    // the next use.
    if (PlatformController::LanguageAndCountry.empty())
        PlatformController::LanguageAndCountry = PlatformController::GetLanguageAndCountry();
}

} // namespace

void PlatformController::Init() {
    CrossAndroid::Instance()->SendMobileKivoIsReady();
}

bool PlatformController::IsVibrator() {
    return vibratorSwitch.Value() == 1;
}

void PlatformController::SetIsVibrator(bool on) {
    vibratorSwitch.SetValue(on ? 1 : 0);
}

void PlatformController::Vibrator(int64_t delayMillisecond, int64_t vibratorMillisecond, int32_t repeat) {
    if (!IsVibrator())
        return;
    pattern.assign({delayMillisecond, vibratorMillisecond});
    CrossAndroid::Instance()->StartVibrator(pattern, repeat);
}

std::string PlatformController::GetLanguageAndCountry() {
    return CrossAndroid::Instance()->GetLanguageAndCountry();
}

std::string PlatformController::Language() {
    EnsureLanguageAndCountry();
    // Without a "_" find returns npos and substr takes the whole text, so "en" and "en_US" both
    // give "EN".
    return Upper(LanguageAndCountry.substr(0, LanguageAndCountry.find('_')));
}

std::string PlatformController::Country() {
    EnsureLanguageAndCountry();
    size_t first = LanguageAndCountry.find('_');
    if (first == std::string::npos)
        return {};
    size_t next = LanguageAndCountry.find('_', first + 1);
    // For "zh_TW_x" first is 2 and next is 5, so the length is 5 - 2 - 1 = 2 and the result is
    // "TW".
    return Upper(
        LanguageAndCountry.substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1));
}

std::string PlatformController::GetVersionName() {
    return CrossAndroid::Instance()->GetVersionName();
}

void PlatformController::OpenURL(const std::string& url) {
    CrossAndroid::Instance()->OpenUrl(url);
}

bool PlatformController::IsLogin() {
    return CrossAndroid::Instance()->IsLogin();
}

void PlatformController::GameLogin(std::function<void()> successAction, std::function<void()> failAction) {
    // Both are stored before the bridge is called, so an answer that comes during the call already
    // finds them. A new sign-in replaces the earlier pair.
    SuccessAction = std::move(successAction);
    FailAction = std::move(failAction);
    CrossAndroid::Instance()->GameLogin();
}

void PlatformController::LoginSuccess(const std::string&) {
    // Straight to the engine's info channel (kept when the game's log is silenced), without the token.
    engine::Log::Info("GoogleLoginManager: LoginSuccess");
    RunStoredAction(SuccessAction);
}

void PlatformController::LoginFail() {
    RunStoredAction(FailAction);
}

void PlatformController::Reset() {
    // Emptying the text makes the next Language or Country ask the host again. The vibration
    // switch is a stored setting and keeps its value.
    LanguageAndCountry.clear();
    pattern.assign({0, 0});
    SuccessAction = nullptr;
    FailAction = nullptr;
}
