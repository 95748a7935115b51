// The desktop stand-in for the phone's host activity, behind the same method and callback contract:
// ads with a configurable fill and length, analytics written as JSON lines, install attribution,
// a simulated account, vibration, locale and version. The game calls it on the main thread; its
// callbacks are sent from its own thread through the transport, which delivers them on the main
// thread at the next frame.
//
//   auto desktop = host::DesktopHost::Create(options);   // published as sdk.SdkActivity.activity
//   desktop->AddPresenter(std::make_shared<host::ConsolePresenter>());
#pragma once

#include "engine/host/HostObject.h"
#include "engine/host/MethodTable.h"
#include "host/DesktopHostOptions.h"
#include "host/HostPresenter.h"
#include "host/Timeline.h"

#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace host {

class AnalyticsLog;

class DesktopHost : public engine::host::HostObject {
public:
    // A host published on the transport under the options' class and field. The transport holds only
    // a stand-in that forwards to it: releasing the last handle shuts the host down and withdraws it.
    static std::shared_ptr<DesktopHost> Create(DesktopHostOptions options);
    ~DesktopHost() override;

    engine::host::HostResult Invoke(const std::string& method, std::span<const engine::host::HostArg> args,
                                    engine::host::ResultKind expected) override;

    // Presenters see the host's ads and vibrations on the main thread (a window, the console).
    void AddPresenter(std::shared_ptr<HostPresenter> presenter);
    void RemovePresenter(const std::shared_ptr<HostPresenter>& presenter);

    // The player closes the ad on screen before its end (the close button of a closable overlay).
    // Only a rewarded ad can be closed early; it grants nothing. Returns whether an ad was closed.
    bool CloseAd();

    // With a clock in the options: runs the host's jobs that are due by that clock (once a frame).
    void RunDue() { timeline_.RunDue(); }

    // Withdraws the host from the transport and ends its thread; callbacks not yet sent are dropped.
    void Shutdown();

    const DesktopHostOptions& Options() const { return options_; }
    // Whether the host defines `method` (every name of the contract's method list).
    bool Defines(const std::string& method) const { return methods_.Has(method); }
    // The web addresses the game asked the host to open, in order.
    std::vector<std::string> OpenedUrls() const;
    // The locale the host reports ("en_US").
    const std::string& LanguageAndCountry() const { return languageAndCountry_; }
    std::string AnalyticsPath() const;

    // A host that is not published (Create publishes it).
    explicit DesktopHost(DesktopHostOptions options);

private:
    struct Slot {
        bool loaded = false;
        bool loading = false;
        bool showing = false;
        uint64_t session = 0; // a new number for each show; stale jobs check it
    };

    void DefineMethods();
    // Host jobs, on the timeline's thread.
    void Load(AdKind kind);
    void FinishLoad(AdKind kind);
    void ShowFullScreen(AdKind kind);
    // Answers a show that cannot be honoured (another full-screen ad is up, none is loaded).
    void RefuseShow(AdKind kind);
    void Tick(AdKind kind, uint64_t session, int secondsLeft);
    void FinishFullScreen(AdKind kind, uint64_t session);
    void SignIn();

    Slot& SlotOf(AdKind kind);
    bool FillSucceeds();
    void Send(const std::string& method, const std::string& argument = "");
    template <class F> void Present(F f);

    class Published;

    DesktopHostOptions options_;
    std::shared_ptr<Published> published_;
    std::string languageAndCountry_;
    engine::host::MethodTable methods_;
    std::unique_ptr<AnalyticsLog> analytics_;

    mutable std::mutex mutex_;
    std::vector<std::string> openedUrls_;
    std::vector<std::shared_ptr<HostPresenter>> presenters_;
    Slot banner_, interstitial_, rewarded_, native_;
    bool gameReady_ = false;
    bool signedIn_ = false;
    bool signingIn_ = false;
    bool bannerWanted_ = false;
    bool shutDown_ = false;
    std::string userId_;
    std::string nativeConfig_;
    std::mt19937 random_;

    Timeline timeline_; // last: its thread ends before the rest goes
};

} // namespace host
