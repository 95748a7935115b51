/*
 * Binds command-line options to the desktop host's settings and later brings up a host from them.
 * AddHostOptions stores references to the fields of the struct it is given, so that struct has to
 * live until the parse is done. StartDesktopHost takes its own copy, fills in version and data
 * folder, creates the host and adds two presenters, one that logs and one that pauses the runtime.
 * The pausing presenter keeps a plain reference, so the runtime must outlast the host's use of it.
 */
#include "app/HostOptions.h"

#include "app/OptionChecks.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/io/DataDir.h"
#include "host/DesktopHost.h"
#include "host/HostPresenter.h"
#include "host/Locale.h"
#include "trayfall/BuildSettings.h"

#include <CLI/CLI.hpp>

#include <map>

namespace {

// A full-screen ad puts the game in the background while it is on screen, as the ad's own screen does
// on a phone; the game's resume handling then sees that the pause came from an ad.
class AppPausePresenter : public host::HostPresenter {
public:
    explicit AppPausePresenter(engine::Runtime& runtime) : runtime_(runtime) {}
    void AdOverlayShown(host::AdKind, double, bool) override { runtime_.SetApplicationPaused(true); }
    void AdOverlayHidden(host::AdKind, bool) override { runtime_.SetApplicationPaused(false); }

private:
    engine::Runtime& runtime_;
};

} // namespace

void AddHostOptions(CLI::App& cli, host::DesktopHostOptions& o) {
    cli.add_option("--lang", o.lang, "language and country the host reports, as ll_CC (default: the locale)")
        ->transform(CLI::Validator(
            [](std::string& value) {
                // The validator may rewrite its argument, so the field receives the normalized tag
                // and not the typed text. For CLI11 an empty return means accepted and other text
                // is the error message.
                auto tag = host::NormalizeLanguageTag(value);
                if (!tag)
                    return std::string("not a language and country such as en_US or zh_TW: " + value);
                value = *tag;
                return std::string();
            },
            "ll_CC"));
    std::map<std::string, host::AdFill> fills{
        {"ready", host::AdFill::Ready}, {"none", host::AdFill::None}, {"flaky", host::AdFill::Flaky}};
    // The transformer turns the word into the enum value and ignores case, so "FLAKY" gives
    // AdFill::Flaky; an unknown word is a parse error.
    cli.add_option("--ads", o.ads, "ad fill of the desktop host: every ad loads, none does, or by chance")
        ->transform(CLI::CheckedTransformer(fills, CLI::ignore_case));
    cli.add_option("--ad-seconds", o.adSeconds, "length of an interstitial or rewarded ad, in seconds")
        ->check(SecondsUpTo(3600));
    cli.add_option("--attribution-delay", o.attributionDelay,
                   "seconds from the game's start to the install-attribution answer")
        ->check(SecondsUpTo(3600));
}

std::shared_ptr<host::DesktopHost> StartDesktopHost(host::DesktopHostOptions options, const std::string& dataDir,
                                                    engine::Runtime& runtime) {
    // A version already set by the caller wins over the build's.
    if (options.versionName.empty())
        options.versionName = buildsettings::GameVersion;
    // The resolved folder replaces whatever the options held, and it has to be set before the
    // options are moved into Create.
    options.dataDir = engine::DataDir::Resolve(dataDir).string();
    auto desktop = host::DesktopHost::Create(std::move(options));
    desktop->AddPresenter(std::make_shared<host::ConsolePresenter>());
    desktop->AddPresenter(std::make_shared<AppPausePresenter>(runtime));
    engine::host::HostTransport::Attach(runtime);
    return desktop;
}
