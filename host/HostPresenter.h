// What the desktop host shows of itself: full-screen ads with a countdown, the banner, native ads and
// vibration. A window draws these (an overlay, a strip, a box, a short shake); the console presenter
// writes them to the log. Every call arrives on the main thread, in order with the host's callbacks.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

enum class AdKind { Banner, Interstitial, Rewarded, Native };
std::string_view ToString(AdKind kind);

// A native ad's place in screen pixels, measured from the screen centre.
struct NativeAdRect {
    int32_t x = 0, y = 0, width = 0, height = 0, adViewType = 1;
};

class HostPresenter {
public:
    virtual ~HostPresenter() = default;
    // A full-screen ad now covers the game for `seconds`. A closable one shows a close button that
    // calls DesktopHost::CloseAd() (a rewarded ad closed early grants nothing).
    virtual void AdOverlayShown(AdKind kind, double seconds, bool closable) {
        (void)kind, (void)seconds, (void)closable;
    }
    // Whole seconds left on the overlay's countdown: once a second while it runs.
    virtual void AdOverlayCountdown(AdKind kind, int secondsLeft) { (void)kind, (void)secondsLeft; }
    // The overlay is gone; `completed` when it ran to the end.
    virtual void AdOverlayHidden(AdKind kind, bool completed) { (void)kind, (void)completed; }
    virtual void BannerShown() {}
    virtual void NativeAdShown(const NativeAdRect& rect) { (void)rect; }
    virtual void NativeAdHidden() {}
    // One vibration pulse: a short shake of the window.
    virtual void Shake(int64_t milliseconds) { (void)milliseconds; }
};

// Writes each presentation to the engine's info log (headless and console runs).
class ConsolePresenter : public HostPresenter {
public:
    void AdOverlayShown(AdKind kind, double seconds, bool closable) override;
    void AdOverlayCountdown(AdKind kind, int secondsLeft) override;
    void AdOverlayHidden(AdKind kind, bool completed) override;
    void BannerShown() override;
    void NativeAdShown(const NativeAdRect& rect) override;
    void NativeAdHidden() override;
    void Shake(int64_t milliseconds) override;
};

} // namespace host
