// The host's callbacks and answers as the game takes them. One input is a script, a line a step:
//   <Method> <argument>        a callback to "CrossAndroidObject" (e.g. "OnRewardedAdHidden true")
//   @<object> <method> <arg>   a callback to any scene object
//   !reward  !interstitial  !login      the game asks for an ad or a sign-in
//   !lang <answer>             the host answers the language query with <answer>
//   !frame                     a frame passes (callbacks are delivered at frames)
// A frame also passes at the end.
//
// Promises checked: no callback, argument or order of them harms the game; no reward, ad end or
// sign-in outcome reaches the game before it asked for one. (A request's callback stays stored:
// the host may answer it more than once, and each answer runs it.)
#include "tests/fuzz/FuzzSupport.h"

#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/host/ScriptedHost.h"
#include "engine/io/Prefs.h"
#include "game/foundation/Dbg.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/CrossAndroid.h"
#include "game/platform/PlatformController.h"

namespace {

using engine::host::HostTransport;
using engine::host::ScriptedHost;

void ResetPlatform() {
    HostTransport::Reset();
    AdController::Reset();
    AnalysisController::Reset();
    PlatformController::Reset();
}

struct Counts {
    int asked = 0;
    int answered = 0;
};

void Step(std::string_view line, engine::Runtime& rt, ScriptedHost& host, Counts& rewards, Counts& interstitials,
          Counts& logins) {
    auto [head, rest] = [&] {
        size_t space = line.find(' ');
        return space == std::string_view::npos
                   ? std::pair{line, std::string_view()}
                   : std::pair{line.substr(0, space), line.substr(space + 1)};
    }();
    if (head == "!reward") {
        ++rewards.asked;
        AdController::ShowRewardedAd([&] { ++rewards.answered; }, "fuzz");
    } else if (head == "!interstitial") {
        ++interstitials.asked;
        AdController::ShowInterstitialAd([&] { ++interstitials.answered; }, "fuzz");
    } else if (head == "!login") {
        ++logins.asked;
        PlatformController::GameLogin([&] { ++logins.answered; }, [&] { ++logins.answered; });
    } else if (head == "!lang") {
        host.SetResult("getLanguageAndCountry", std::string(rest));
        PlatformController::LanguageAndCountry.clear();
        PlatformController::Language();
        PlatformController::Country();
    } else if (head == "!frame") {
        rt.RunFrames(1);
    } else if (!head.empty() && head[0] == '@') {
        size_t space = rest.find(' ');
        ScriptedHost::Send(std::string(head.substr(1)), std::string(rest.substr(0, space)),
                           space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1)));
    } else {
        ScriptedHost::Send(CrossPlatform::CrossAndroid::ObjectName, std::string(head), std::string(rest));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
    engine::PlayerPrefs::UseInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetPlatform();
    Counts rewards, interstitials, logins;
    {
        engine::Runtime rt;
        auto host = ScriptedHost::Install(CrossPlatform::CrossAndroid::kivoActivityName, "activity");
        host->SetResult("isRewardedAdReady", true);
        host->SetResult("isInterstitialAdReady", true);
        PlatformController::Init();
        fuzz::Lines lines(fuzz::Text(data, size));
        std::string_view line;
        while (lines.Next(line))
            Step(line, rt, *host, rewards, interstitials, logins);
        rt.RunFrames(1);
        ResetPlatform();
    }
    FUZZ_CHECK(rewards.asked > 0 || rewards.answered == 0, "a reward without an ad");
    FUZZ_CHECK(interstitials.asked > 0 || interstitials.answered == 0, "an interstitial's end without one");
    FUZZ_CHECK(logins.asked > 0 || logins.answered == 0, "a sign-in outcome without a sign-in");
    return 0;
}
