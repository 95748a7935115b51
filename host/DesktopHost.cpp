/*
 * Answers the game's host calls by name through a method table and plays out what follows from
 * them as timed jobs: ad loads, countdowns, the sign-in. A job changes the shared state under the
 * mutex, releases it, and then sends callbacks through the transport and posts presenter calls to
 * the main thread. A full-screen ad's slot goes from loading to loaded to showing and then to a
 * new load, and a session number separates the jobs of one show from those of the next. Helpers
 * that take the mutex themselves must be called without it.
 */
#include "host/DesktopHost.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/host/HostContract.h"
#include "engine/host/HostTransport.h"
#include "host/AnalyticsLog.h"
#include "host/Locale.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

namespace host {

namespace Callback = engine::host::Callback;
namespace Method = engine::host::Method;
using engine::host::ArgKind;
using engine::host::HostArg;
using engine::host::HostError;
using engine::host::HostResult;
using engine::host::HostTransport;
using engine::host::ResultKind;

namespace {

std::string_view FillName(AdFill fill) {
    switch (fill) {
    case AdFill::Ready:
        return "ready";
    case AdFill::None:
        return "none";
    case AdFill::Flaky:
        return "flaky";
    }
    return "?";
}

// Requires a text argument at that index, as std::get throws on another kind; the methods that use
// it declare ArgKind::Text in that position.
const std::string& Text(std::span<const HostArg> args, size_t i) {
    return std::get<std::string>(args[i]);
}

// A stand-in for the sign-in provider's identity token: random, never logged.
std::string MakeToken(const std::string& account) {
    std::random_device device;
    std::string token = "desktop." + account + ".";
    static const char digits[] = "0123456789abcdef";
    // Each round draws one hexadecimal digit, so the part after the account is 48 characters long.
    for (int i = 0; i < 48; ++i)
        token += digits[device() % 16];
    return token;
}

} // namespace

// What the transport publishes: it forwards to the host while the host lives, so the game's handle
// on it never keeps the host (and its thread) alive.
class DesktopHost::Published : public engine::host::HostObject {
public:
    explicit Published(std::weak_ptr<DesktopHost> host) : host_(std::move(host)) {}
    HostResult Invoke(const std::string& method, std::span<const HostArg> args, ResultKind expected) override {
        // The strong reference lasts for the whole call, so the host cannot be destroyed while it
        // is answering, even if its last owner lets go on another thread.
        auto host = host_.lock();
        if (!host)
            throw HostError("DesktopHost::Invoke(): the host has shut down (\"" + method + "\")");
        return host->Invoke(method, args, expected);
    }

private:
    std::weak_ptr<DesktopHost> host_;
};

// Publishing needs a weak reference to the host, which exists only once the shared pointer does,
// so it cannot happen in the constructor. Registration comes last, when the methods are already
// defined and calls can be answered.
std::shared_ptr<DesktopHost> DesktopHost::Create(DesktopHostOptions options) {
    auto desktop = std::make_shared<DesktopHost>(std::move(options));
    desktop->published_ = std::make_shared<Published>(desktop);
    HostTransport::RegisterClass(desktop->options_.activityClass, desktop->options_.activityField, desktop->published_);
    return desktop;
}

DesktopHost::DesktopHost(DesktopHostOptions options) : options_(std::move(options)), timeline_(options_.clock) {
    if (!options_.lang.empty()) {
        auto tag = NormalizeLanguageTag(options_.lang);
        if (tag) {
            languageAndCountry_ = *tag;
        } else {
            engine::Log::Error("DesktopHost::DesktopHost(): \"" + options_.lang +
                               "\" is not a language and country (ll_CC); using the environment's locale");
        }
    }
    // Covers both an option left empty and one that was rejected above.
    if (languageAndCountry_.empty())
        languageAndCountry_ = LanguageAndCountryFromEnvironment();
    std::string path;
    // Without a data directory the path stays empty, and AnalyticsLog then writes no file.
    if (!options_.dataDir.empty())
        path = (std::filesystem::path(options_.dataDir) / "analytics.jsonl").string();
    analytics_ = std::make_unique<AnalyticsLog>(path);
    // A given seed makes the sequence of flaky ad fills repeatable.
    random_.seed(options_.seed ? *options_.seed : std::random_device{}());
    DefineMethods();
}

DesktopHost::~DesktopHost() {
    Shutdown();
}

// Runs its steps once, however often it is called: an explicit call is followed by the
// destructor's, which finds the flag set and returns. The mutex is released before the timeline is
// stopped because the jobs take it too. From the moment the flag is set, Load queues nothing new.
void DesktopHost::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return;
        shutDown_ = true;
    }
    // A host built with the constructor alone was never published and has nothing to withdraw.
    if (published_) {
        try {
            // Withdraws only its own registration: if another host has since been published under
            // the same class and field, that one stays.
            if (HostTransport::GetStatic(options_.activityClass, options_.activityField) == published_)
                HostTransport::UnregisterClass(options_.activityClass);
        } catch (const HostError&) {
            // already withdrawn
        }
    }
    timeline_.Stop();
}

// Returns a copy made under the lock, so the caller can read it while further addresses are added.
std::vector<std::string> DesktopHost::OpenedUrls() const {
    std::lock_guard lock(mutex_);
    return openedUrls_;
}

std::string DesktopHost::AnalyticsPath() const {
    return analytics_->Path();
}

HostResult DesktopHost::Invoke(const std::string& method, std::span<const HostArg> args, ResultKind expected) {
    return methods_.Dispatch(method, args, expected);
}

void DesktopHost::AddPresenter(std::shared_ptr<HostPresenter> presenter) {
    if (!presenter)
        return;
    std::lock_guard lock(mutex_);
    presenters_.push_back(std::move(presenter));
}

// Matches by pointer, and one call removes the presenter even if it was added twice. Calls already
// posted hold their own list, so the presenter can still receive those afterwards.
void DesktopHost::RemovePresenter(const std::shared_ptr<HostPresenter>& presenter) {
    std::lock_guard lock(mutex_);
    std::erase(presenters_, presenter);
}

// Copies the list under the lock and posts a closure that owns the copy, so presenters stay alive
// until they are called and the list may change meanwhile. Callers must not hold the mutex, which
// is not recursive. What f captures must be held by value, since it runs after the caller has
// returned.
template <class F> void DesktopHost::Present(F f) {
    std::vector<std::shared_ptr<HostPresenter>> presenters;
    {
        std::lock_guard lock(mutex_);
        presenters = presenters_;
    }
    if (presenters.empty())
        return;
    HostTransport::PostToMain([presenters = std::move(presenters), f]() {
        for (const auto& p : presenters)
            f(*p);
    });
}

void DesktopHost::Send(const std::string& method, const std::string& argument) {
    HostTransport::SendMessage(options_.callbackObject, method, argument);
}

// Hands out a reference to shared state: the caller must hold the mutex for as long as it uses the
// slot.
DesktopHost::Slot& DesktopHost::SlotOf(AdKind kind) {
    switch (kind) {
    case AdKind::Banner:
        return banner_;
    case AdKind::Interstitial:
        return interstitial_;
    case AdKind::Rewarded:
        return rewarded_;
    case AdKind::Native:
        break;
    }
    return native_;
}

// Takes the mutex itself for a flaky fill, because the random generator is shared. The draw lies
// in [0, 1), so a rate of 0.7 succeeds for 0.69 and fails for 0.7; a rate of 0 fails every time
// and a rate of 1 succeeds every time.
bool DesktopHost::FillSucceeds() {
    switch (options_.ads) {
    case AdFill::Ready:
        return true;
    case AdFill::None:
        return false;
    case AdFill::Flaky:
        break;
    }
    std::lock_guard lock(mutex_);
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < options_.flakyFillRate;
}

// ---- the host's methods ------------------------------------------------------------------------

void DesktopHost::DefineMethods() {
    methods_.Define(Method::KivoIsReady, {}, ResultKind::Void, [this](std::span<const HostArg>) {
        {
            std::lock_guard lock(mutex_);
            // Only the first call starts the loads and the attribution; later ones return without
            // effect.
            if (gameReady_)
                return HostResult{};
            gameReady_ = true;
        }
        engine::Log::Info(fmt::format("DesktopHost: the game is ready (ads {}, {:g} s each; locale {}; version {})",
                                      FillName(options_.ads), options_.adSeconds, languageAndCountry_,
                                      options_.versionName));
        // Full-screen ads are loaded ahead of any request, while the banner and the native ad wait
        // until the game asks for them.
        Load(AdKind::Interstitial);
        Load(AdKind::Rewarded);
        int32_t status = options_.attributionStatus;
        // Jobs capture the bare host pointer. That holds because the timeline is stopped in
        // Shutdown, before the members are destroyed.
        timeline_.After(options_.attributionDelay, [this, status] {
            engine::Log::Info(fmt::format("DesktopHost: install attribution {}", status));
            Send(Callback::OnAppsFlyerReturnStatus, std::to_string(status));
        });
        return HostResult{};
    });

    methods_.Define(Method::SetUserIdentifier, {ArgKind::Text}, ResultKind::Void, [this](std::span<const HostArg> a) {
        std::lock_guard lock(mutex_);
        userId_ = Text(a, 0);
        return HostResult{};
    });

    methods_.Define(Method::ShowBannerAd, {}, ResultKind::Void, [this](std::span<const HostArg>) {
        bool loaded;
        {
            std::lock_guard lock(mutex_);
            // Remembered so that a banner still loading is shown by FinishLoad when it arrives. If
            // a load is already under way, the call to Load below does nothing and that load
            // serves this request.
            bannerWanted_ = true;
            loaded = banner_.loaded;
        }
        if (loaded)
            Present([](HostPresenter& p) { p.BannerShown(); });
        else
            Load(AdKind::Banner);
        return HostResult{};
    });

    methods_.Define(Method::IsInterstitialAdReady, {}, ResultKind::Bool, [this](std::span<const HostArg>) {
        std::lock_guard lock(mutex_);
        return HostResult{interstitial_.loaded};
    });
    methods_.Define(Method::ShowInterstitialAd, {}, ResultKind::Void, [this](std::span<const HostArg>) {
        ShowFullScreen(AdKind::Interstitial);
        return HostResult{};
    });
    methods_.Define(Method::IsRewardedAdReady, {}, ResultKind::Bool, [this](std::span<const HostArg>) {
        std::lock_guard lock(mutex_);
        return HostResult{rewarded_.loaded};
    });
    methods_.Define(Method::ShowRewardedAd, {}, ResultKind::Void, [this](std::span<const HostArg>) {
        ShowFullScreen(AdKind::Rewarded);
        return HostResult{};
    });

    methods_.Define(Method::InitNativeAd, {ArgKind::Text}, ResultKind::Void, [this](std::span<const HostArg> a) {
        {
            std::lock_guard lock(mutex_);
            nativeConfig_ = Text(a, 0);
        }
        Load(AdKind::Native);
        return HostResult{};
    });
    methods_.Define(Method::IsNativeAdReady, {}, ResultKind::Bool, [this](std::span<const HostArg>) {
        std::lock_guard lock(mutex_);
        return HostResult{native_.loaded};
    });
    methods_.Define(Method::ShowNativeAd, {ArgKind::Text}, ResultKind::Void, [this](std::span<const HostArg> a) {
        // Text that is not JSON gives a discarded value, which is not an object, so it ends in the
        // same error branch as a missing or wrongly typed field.
        auto j = nlohmann::json::parse(Text(a, 0), nullptr, false);
        NativeAdRect rect;
        try {
            if (!j.is_object())
                throw std::invalid_argument("not an object");
            rect.x = j.at("x").get<int32_t>();
            rect.y = j.at("y").get<int32_t>();
            rect.width = j.at("width").get<int32_t>();
            rect.height = j.at("height").get<int32_t>();
            // The only optional field: 1 when absent.
            rect.adViewType = j.value("adViewType", 1);
        } catch (const std::exception&) {
            engine::Log::Error("DesktopHost::showNativeAd(): the placement is not {x, y, width, height}: " +
                               Text(a, 0));
            return HostResult{};
        }
        {
            std::lock_guard lock(mutex_);
            if (!native_.loaded) {
                engine::Log::Info("DesktopHost: no native ad to show");
                return HostResult{};
            }
            // The slot stays loaded while the ad is showing, which keeps Load from starting
            // another until HideNativeAd clears both flags.
            native_.showing = true;
        }
        Present([rect](HostPresenter& p) { p.NativeAdShown(rect); });
        return HostResult{};
    });
    methods_.Define(Method::IsNativeAdPlaying, {}, ResultKind::Bool, [this](std::span<const HostArg>) {
        std::lock_guard lock(mutex_);
        return HostResult{native_.showing};
    });
    methods_.Define(Method::HideNativeAd, {}, ResultKind::Void, [this](std::span<const HostArg>) {
        {
            std::lock_guard lock(mutex_);
            // Hiding when nothing is shown must leave a loaded ad in place for a later show.
            if (!native_.showing)
                return HostResult{};
            native_.showing = false;
            native_.loaded = false; // a native ad is shown once
        }
        Present([](HostPresenter& p) { p.NativeAdHidden(); });
        // Has to follow the clearing of the loaded flag, or Load would return at once.
        Load(AdKind::Native);
        return HostResult{};
    });

    methods_.Define(Method::LogEvent, {ArgKind::Text, ArgKind::Text}, ResultKind::Void,
                    [this](std::span<const HostArg> a) {
                        // A failed write is logged by Append and not reported to the game.
                        analytics_->Append(engine::Clock::NowMs(), Text(a, 0), Text(a, 1));
                        return HostResult{};
                    });

    methods_.Define(Method::StartVibrator, {ArgKind::LongArray, ArgKind::Int}, ResultKind::Void,
                    [this](std::span<const HostArg> a) {
                        const auto& pattern = std::get<std::vector<int64_t>>(a[0]);
                        int32_t repeat = std::get<int32_t>(a[1]);
                        // -1 means no repeat, otherwise the value must be an index into the
                        // pattern; an empty pattern accepts only -1. Both checks run before
                        // anything is scheduled, so a rejected pattern plays no part of itself.
                        if (repeat < -1 || repeat >= static_cast<int32_t>(pattern.size()))
                            throw HostError(fmt::format("DesktopHost::startVibrator(): repeat index {} is outside "
                                                        "the pattern of {}",
                                                        repeat, pattern.size()));
                        for (int64_t d : pattern)
                            if (d < 0)
                                throw HostError("DesktopHost::startVibrator(): negative duration in the pattern");
                        if (repeat >= 0)
                            engine::Log::Info("DesktopHost: a repeating vibration plays its pattern once here");
                        // Alternating off and on durations, starting with an off period.
                        int64_t at = 0;
                        // Odd entries are the vibrations and the running sum is their start. For
                        // {0, 100, 50, 200}, a shake of 100 ms starts at 0 s and one of 200 ms at
                        // (0 + 100 + 50) / 1000 = 0.15 s.
                        for (size_t i = 0; i < pattern.size(); ++i) {
                            if (i % 2 == 1 && pattern[i] > 0) {
                                int64_t ms = pattern[i];
                                timeline_.After(static_cast<double>(at) / 1000.0,
                                                [this, ms] { Present([ms](HostPresenter& p) { p.Shake(ms); }); });
                            }
                            at += pattern[i];
                        }
                        return HostResult{};
                    });

    methods_.Define(Method::GetLanguageAndCountry, {}, ResultKind::Text,
                    [this](std::span<const HostArg>) { return HostResult{languageAndCountry_}; });
    methods_.Define(Method::GetVersionName, {}, ResultKind::Text,
                    [this](std::span<const HostArg>) { return HostResult{options_.versionName}; });

    // A desktop has no store app: the address is reported, not opened.
    methods_.Define(Method::OpenUrl, {ArgKind::Text}, ResultKind::Void, [this](std::span<const HostArg> a) {
        std::string url = Text(a, 0);
        engine::Log::Info("DesktopHost: open " + url);
        {
            std::lock_guard lock(mutex_);
            openedUrls_.push_back(url);
        }
        return HostResult{};
    });

    methods_.Define(Method::IsLogin, {}, ResultKind::Bool, [this](std::span<const HostArg>) {
        std::lock_guard lock(mutex_);
        return HostResult{signedIn_};
    });
    methods_.Define(Method::GameLogin, {}, ResultKind::Void, [this](std::span<const HostArg>) {
        {
            std::lock_guard lock(mutex_);
            // A second request during a sign-in adds no job; the callbacks of the pending one
            // answer both.
            if (signingIn_)
                return HostResult{};
            signingIn_ = true;
        }
        timeline_.After(options_.signInSeconds, [this] { SignIn(); });
        return HostResult{};
    });
}

// ---- ads ---------------------------------------------------------------------------------------

void DesktopHost::Load(AdKind kind) {
    {
        std::lock_guard lock(mutex_);
        Slot& slot = SlotOf(kind);
        // At most one load runs per slot, and a loaded ad is not replaced, so callers may ask
        // without checking first.
        if (slot.loading || slot.loaded || shutDown_)
            return;
        slot.loading = true;
    }
    timeline_.After(options_.adLoadSeconds, [this, kind] { FinishLoad(kind); });
}

void DesktopHost::FinishLoad(AdKind kind) {
    // Drawn before the lock below, since FillSucceeds may take the same mutex.
    bool loaded = FillSucceeds();
    bool showBanner = false;
    {
        std::lock_guard lock(mutex_);
        Slot& slot = SlotOf(kind);
        slot.loading = false;
        slot.loaded = loaded;
        // Decided under the lock, acted on after it, because Present locks again.
        showBanner = kind == AdKind::Banner && loaded && bannerWanted_;
    }
    const char* state = loaded ? "true" : "false";
    switch (kind) {
    case AdKind::Banner:
        Send(Callback::OnBannerAdLoadState, state);
        break;
    case AdKind::Interstitial:
        Send(Callback::OnInterstitialAdLoadState, state);
        break;
    case AdKind::Rewarded:
        Send(Callback::OnRewardedAdLoadState, state);
        break;
    case AdKind::Native:
        // A failed native load sends no callback; it is only tried again.
        if (loaded)
            Send(Callback::OnNativeAdLoaded);
        break;
    }
    if (showBanner)
        Present([](HostPresenter& p) { p.BannerShown(); });
    // Retries go on until a fill succeeds or the host shuts down. With AdFill::None, each attempt
    // therefore fails and queues the next one.
    if (!loaded)
        timeline_.After(options_.adRetrySeconds, [this, kind] { Load(kind); });
}

// Claims the slot under the lock and queues the whole show in advance: the opening, one tick per
// second and the end. The game's call returns at once and learns the outcome from callbacks.
void DesktopHost::ShowFullScreen(AdKind kind) {
    uint64_t session;
    {
        std::lock_guard lock(mutex_);
        Slot& slot = SlotOf(kind);
        // Both slots are checked, as an interstitial and a rewarded ad share the screen.
        // RefuseShow only queues its answer, so it can be called with the mutex held.
        if (interstitial_.showing || rewarded_.showing) {
            engine::Log::Info(
                fmt::format("DesktopHost: a full-screen ad is on screen; {} ad not shown", ToString(kind)));
            RefuseShow(kind);
            return;
        }
        if (!slot.loaded) {
            engine::Log::Info(fmt::format("DesktopHost: no {} ad to show", ToString(kind)));
            RefuseShow(kind);
            return;
        }
        // The ad is used up when the show starts: the readiness query turns false at once, and the
        // Load after the show is not turned away.
        slot.loaded = false;
        slot.showing = true;
        // The queued jobs carry this number and do nothing once the slot has moved on to another.
        session = ++slot.session;
    }
    // A negative length becomes 0: no ticks are queued, and the ad ends right after it opens.
    double seconds = std::max(0.0, options_.adSeconds);
    bool closable = kind == AdKind::Rewarded;
    // Sent from the timeline even with no delay, so the display callback is queued ahead of the
    // jobs that end the ad.
    timeline_.After(0, [this, kind, seconds, closable] {
        Send(kind == AdKind::Rewarded ? Callback::OnRewardedAdDisplay : Callback::OnInterstitialAdDisplay);
        Present([kind, seconds, closable](HostPresenter& p) { p.AdOverlayShown(kind, seconds, closable); });
    });
    // For 5 s, ticks at 1, 2, 3 and 4 s report 4, 3, 2 and 1 s left, and the end comes at 5 s. For
    // 2.5 s, whole is 3: ticks at 1 and 2 s report 2 and 1, and the end comes at 2.5 s.
    int whole = static_cast<int>(std::ceil(seconds));
    for (int k = 1; k < whole; ++k)
        timeline_.After(k, [this, kind, session, left = whole - k] { Tick(kind, session, left); });
    timeline_.After(seconds, [this, kind, session] { FinishFullScreen(kind, session); });
}

void DesktopHost::RefuseShow(AdKind kind) {
    // A phone's ad service answers a show it cannot honour with the hidden callback (not
    // watched); without it the game would wait for an ad that never plays.
    timeline_.After(0, [this, kind] {
        if (kind == AdKind::Rewarded)
            Send(Callback::OnRewardedAdHidden, "false");
        else
            Send(Callback::OnInterstitialAdHidden);
    });
}

void DesktopHost::Tick(AdKind kind, uint64_t session, int secondsLeft) {
    {
        std::lock_guard lock(mutex_);
        Slot& slot = SlotOf(kind);
        // Drops a tick whose ad was closed early, even if a new ad of the same kind is already
        // showing: that one has a higher session number.
        if (!slot.showing || slot.session != session)
            return;
    }
    Present([kind, secondsLeft](HostPresenter& p) { p.AdOverlayCountdown(kind, secondsLeft); });
}

// Ends a show that ran its full length. The showing flag is cleared under the lock, so either this
// or CloseAd ends a given show, and the game gets one hidden callback for it.
void DesktopHost::FinishFullScreen(AdKind kind, uint64_t session) {
    {
        std::lock_guard lock(mutex_);
        Slot& slot = SlotOf(kind);
        if (!slot.showing || slot.session != session)
            return; // closed early
        slot.showing = false;
    }
    if (kind == AdKind::Rewarded) {
        // Watched to the end: the video completes, the player earns the reward, the ad closes.
        Send(Callback::OnRewardedAdComplete);
        Send(Callback::OnUserRewarded);
        Send(Callback::OnRewardedAdHidden, "true");
    } else {
        Send(Callback::OnInterstitialAdHidden);
    }
    Present([kind](HostPresenter& p) { p.AdOverlayHidden(kind, true); });
    // Starts fetching the replacement only now, after the slot has been freed.
    Load(kind);
}

// Frees the slot at once, so a call made right afterwards already finds no ad on screen; the
// callback and the new load follow from the timeline. Returns false for an interstitial or when no
// rewarded ad is showing, and changes nothing then.
bool DesktopHost::CloseAd() {
    {
        std::lock_guard lock(mutex_);
        if (!rewarded_.showing)
            return false;
        rewarded_.showing = false;
        ++rewarded_.session; // the countdown and the reward of this ad no longer come
    }
    timeline_.After(0, [this] {
        // "false" tells the game the video was not watched to the end; the complete and reward
        // callbacks are not sent on this path.
        Send(Callback::OnRewardedAdHidden, "false");
        Present([](HostPresenter& p) { p.AdOverlayHidden(AdKind::Rewarded, false); });
        Load(AdKind::Rewarded);
    });
    return true;
}

// ---- sign-in -----------------------------------------------------------------------------------

void DesktopHost::SignIn() {
    bool succeeds = options_.signInSucceeds;
    {
        std::lock_guard lock(mutex_);
        // Cleared on failure as well, so the game can try again. On success the signed-in flag is
        // set before any callback goes out, and IsLogin already answers true when the game handles
        // them.
        signingIn_ = false;
        if (succeeds)
            signedIn_ = true;
    }
    if (!succeeds) {
        engine::Log::Info("DesktopHost: sign-in failed");
        Send(Callback::LoginFail);
        return;
    }
    engine::Log::Info("DesktopHost: signed in as " + options_.account);
    // The provider's token arrives in two parts, joined by the game in this order.
    std::string token = MakeToken(options_.account);
    // For an odd length the second part is one character longer. An account of 3 characters gives
    // 8 + 3 + 1 + 48 = 60, so two parts of 30.
    size_t half = token.size() / 2;
    Send(Callback::LoginSuccess1, token.substr(0, half));
    Send(Callback::LoginSuccess2, token.substr(half));
}

} // namespace host
