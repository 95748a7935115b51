// The desktop host drawn in the game's window, the way a phone shows its host's views over the game:
// a full-screen ad as an overlay above every canvas, with a countdown and a progress bar (a rewarded
// one also with a close button that ends it early, for no reward); the banner as a strip along the
// bottom; a native ad as a box where the game placed it; a vibration as a short shake of the window.
//
// The overlay takes every touch while it is on screen, through an input-event system of its own (the
// game switches its own off during some sequences; an ad's close button works regardless). It runs on
// real time, so a game paused by the ad (time scale 0) does not stop its progress bar. The views are
// built on first use in the current runtime's scene, under the root node "DesktopHostViews".
#pragma once

#include "engine/core/Object.h"
#include "host/HostPresenter.h"

#include <functional>
#include <memory>
#include <thread>

namespace engine {
class Button;
class Node;
class Sprite;
class Text;
} // namespace engine
namespace host {
class DesktopHost;
}

class WindowHostPresenter : public host::HostPresenter {
public:
    // Sort orders of the three views' canvases: above every canvas of the game.
    static constexpr int OverlayOrder = 32000;
    static constexpr int BannerOrder = 31000;
    static constexpr int NativeAdOrder = 30000;

    // The close button closes through `desktopHost` (held weakly: the host owns its presenters).
    explicit WindowHostPresenter(std::weak_ptr<host::DesktopHost> desktopHost);
    // The close button runs `closeAd`, which answers whether an ad was closed.
    explicit WindowHostPresenter(std::function<bool()> closeAd);
    ~WindowHostPresenter() override;

    void AdOverlayShown(host::AdKind kind, double seconds, bool closable) override;
    void AdOverlayCountdown(host::AdKind kind, int secondsLeft) override;
    void AdOverlayHidden(host::AdKind kind, bool completed) override;
    void BannerShown() override;
    void NativeAdShown(const host::NativeAdRect& rect) override;
    void NativeAdHidden() override;
    void Shake(int64_t milliseconds) override;

    // What stands on screen (none before a view is first needed).
    bool OverlayShown() const;
    engine::Node* Overlay() const { return overlay_.Get(); }
    engine::Button* CloseButton() const { return closeButton_.Get(); }
    engine::Text* OverlayTitle() const { return title_.Get(); }
    engine::Text* OverlayCountdown() const { return countdown_.Get(); }
    // Part of the overlay's progress bar that is filled, 0..1.
    float OverlayProgress() const;
    engine::Node* Banner() const { return banner_.Get(); }
    engine::Node* NativeAd() const { return nativeAd_.Get(); }

private:
    engine::Node* Views();
    void BuildOverlay();
    void BuildBanner();
    void BuildNativeAd();
    void HideOverlay();
    void SetCountdown(int secondsLeft);

    std::function<bool()> closeAd_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    std::shared_ptr<engine::Sprite> rounded_; // a white rounded shape, nine-sliced

    engine::Ref<engine::Node> views_;
    engine::Ref<engine::Node> overlay_;
    engine::Ref<engine::Text> title_;
    engine::Ref<engine::Text> countdown_;
    engine::Ref<engine::Text> unit_;
    engine::Ref<engine::Text> message_;
    engine::Ref<engine::Node> creative_;
    engine::Ref<engine::Button> closeButton_;
    engine::Ref<engine::Node> banner_;
    engine::Ref<engine::Node> nativeAd_;
    engine::Ref<engine::Text> nativeTitle_;
    engine::Ref<engine::Node> nativeBox_;
    engine::Ref<engine::Node> nativeBadge_;
    host::AdKind shownKind_ = host::AdKind::Interstitial;
};
