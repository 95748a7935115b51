/*
 * Formats what the desktop host presents (ads, banner, native ads, vibration) as single info lines
 * in the engine log. The methods keep no state, so a line shows only the arguments of its own call
 * and the order of the log is the order of the calls.
 */
#include "host/HostPresenter.h"

#include "engine/core/Log.h"

#include <fmt/format.h>

namespace host {

// With no default case, a compiler can warn when a new AdKind is missing here; "?" is reached only
// by a value outside the enum.
std::string_view ToString(AdKind kind) {
    switch (kind) {
    case AdKind::Banner:
        return "banner";
    case AdKind::Interstitial:
        return "interstitial";
    case AdKind::Rewarded:
        return "rewarded";
    case AdKind::Native:
        return "native";
    }
    return "?";
}

// The {:g} format drops trailing zeros, so a length of 5.0 prints as "5 s" and 2.5 as "2.5 s".
void ConsolePresenter::AdOverlayShown(AdKind kind, double seconds, bool closable) {
    engine::Log::Info(fmt::format("DesktopHost: {} ad on screen for {:g} s{}", ToString(kind), seconds,
                                  closable ? " (closable: closing early grants nothing)" : ""));
}

void ConsolePresenter::AdOverlayCountdown(AdKind kind, int secondsLeft) {
    engine::Log::Info(fmt::format("DesktopHost: {} ad, {} s left", ToString(kind), secondsLeft));
}

void ConsolePresenter::AdOverlayHidden(AdKind kind, bool completed) {
    engine::Log::Info(fmt::format("DesktopHost: {} ad closed{}", ToString(kind), completed ? " at its end" : " early"));
}

void ConsolePresenter::BannerShown() {
    engine::Log::Info("DesktopHost: banner shown");
}

void ConsolePresenter::NativeAdShown(const NativeAdRect& r) {
    engine::Log::Info(fmt::format("DesktopHost: native ad shown at x {} y {}, {} x {}", r.x, r.y, r.width, r.height));
}

void ConsolePresenter::NativeAdHidden() {
    engine::Log::Info("DesktopHost: native ad hidden");
}

void ConsolePresenter::Shake(int64_t milliseconds) {
    engine::Log::Info(fmt::format("DesktopHost: vibrate {} ms", milliseconds));
}

} // namespace host
