// The desktop host's views in a window: the full-screen ad overlay with its countdown, progress bar
// and close button, the banner strip, the native ad box, and what they look like when drawn.
#include "app/WindowHostPresenter.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/HostTransport.h"
#include "engine/io/Prefs.h"
#include "engine/platform/Window.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/platform/AdController.h"
#include "game/platform/AnalysisController.h"
#include "game/platform/PlatformController.h"
#include "host/DesktopHost.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

using engine::Node;
using engine::RectTransform;
using engine::Vector2;
namespace fs = std::filesystem;

namespace {

RectTransform& R(Node* n) {
    return static_cast<RectTransform&>(n->GetTransform());
}

// A node's rectangle on screen, in pixels from the bottom-left corner.
engine::Rect ScreenRect(Node* n) {
    auto c = R(n).GetWorldCorners();
    return engine::Rect::MinMax(c[0].x, c[0].y, c[2].x, c[2].y);
}

// A stand-in for the game's UI: a canvas (above the game's own top layers) with its input-event
// system and one button over the whole screen that counts its clicks.
struct GameScreen {
    Node* canvasNode = nullptr;
    engine::EventSystem* events = nullptr;
    engine::Image* panel = nullptr;
    int clicks = 0;

    GameScreen() {
        canvasNode = Node::CreateWith<RectTransform>("GameCanvas");
        canvasNode->AddComponent<engine::Canvas>()->sortingOrder = 100;
        canvasNode->AddComponent<engine::CanvasScaler>();
        events = Node::Create("GameEventSystem")->AddComponent<engine::EventSystem>();
        Node* button = Node::CreateWith<RectTransform>("Button", canvasNode);
        R(button).Stretch();
        panel = button->AddComponent<engine::Image>();
        panel->color = {0.85f, 0.2f, 0.15f, 1};
        button->AddComponent<engine::Button>()->onClick.AddListener([this] { ++clicks; });
        engine::Canvas::ForceUpdateCanvases();
    }
};

class WindowHostPresenterTest : public ::testing::Test {
protected:
    WindowHostPresenterTest() { engine::Screen::SetSize(540, 960); } // half the 1080 x 1920 layout

    void Tap(Vector2 screen) {
        rt.InjectPointerDown(screen);
        rt.RunFrames(1);
        rt.InjectPointerUp(screen);
        rt.RunFrames(1);
    }
    void TapCloseButton() {
        ASSERT_NE(presenter->CloseButton(), nullptr);
        Tap(ScreenRect(&presenter->CloseButton()->GetNode()).Center());
    }

    engine::Runtime rt;
    LogCapture log;
    int closeCalls = 0;
    bool hostCloses = true; // what the host answers to a close
    std::shared_ptr<WindowHostPresenter> presenter = std::make_shared<WindowHostPresenter>([this] {
        ++closeCalls;
        return hostCloses;
    });
};

} // namespace

TEST_F(WindowHostPresenterTest, EachFullScreenAdShowsItsTitleCountdownAndCloseButtonAboveTheGame) {
    struct Case {
        host::AdKind kind;
        double seconds;
        bool closable;
        const char* title;
        const char* countdown;
    };
    const Case cases[] = {
        {host::AdKind::Rewarded, 5.0, true, "Rewarded video", "5"},
        {host::AdKind::Interstitial, 4.5, false, "Interstitial", "5"}, // whole seconds, rounded up
        {host::AdKind::Rewarded, 0.05, true, "Rewarded video", "1"},
    };
    GameScreen game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        presenter->AdOverlayShown(c.kind, c.seconds, c.closable);
        rt.RunFrames(1);
        ASSERT_TRUE(presenter->OverlayShown());
        EXPECT_EQ(presenter->OverlayTitle()->text, c.title);
        EXPECT_EQ(presenter->OverlayCountdown()->text, c.countdown);
        EXPECT_EQ(presenter->CloseButton()->GetNode().ActiveInHierarchy(), c.closable);
        // The topmost canvas, over the whole screen.
        EXPECT_EQ(engine::Canvas::SortedCanvases().back(), presenter->Overlay()->GetComponent<engine::Canvas>());
        engine::Rect backdrop = ScreenRect(presenter->Overlay()->Find("Backdrop"));
        EXPECT_EQ(backdrop, engine::Rect(0, 0, 540, 960));
        if (c.closable) {
            // The close button sits in the top-right corner.
            engine::Rect close = ScreenRect(&presenter->CloseButton()->GetNode());
            EXPECT_GT(close.x, 540 * 0.75f);
            EXPECT_GT(close.y, 960 * 0.85f);
        }
        presenter->AdOverlayHidden(c.kind, true);
        EXPECT_FALSE(presenter->OverlayShown());
    }
}

TEST_F(WindowHostPresenterTest, TheCountdownFollowsTheHostAndTheBarRunsOnRealTimeWhileTheGameIsPaused) {
    presenter->AdOverlayShown(host::AdKind::Interstitial, 4, false);
    engine::Time::SetTimeScale(0); // the game pauses while the ad is on screen
    rt.RunFor(1.0);
    Node* fill = presenter->Overlay()->Find("Card/Progress/Fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_NEAR(R(fill).AnchorMax().x, 0.25f, 0.03f);
    EXPECT_NEAR(presenter->OverlayProgress(), R(fill).AnchorMax().x, 1e-6f);

    presenter->AdOverlayCountdown(host::AdKind::Interstitial, 3);
    EXPECT_EQ(presenter->OverlayCountdown()->text, "3");
    presenter->AdOverlayCountdown(host::AdKind::Rewarded, 1); // not the ad on screen
    EXPECT_EQ(presenter->OverlayCountdown()->text, "3");

    rt.RunFor(5.0);
    EXPECT_FLOAT_EQ(R(fill).AnchorMax().x, 1.0f); // full, and no further
    presenter->AdOverlayHidden(host::AdKind::Interstitial, true);
    EXPECT_FALSE(presenter->OverlayShown());
    EXPECT_FALSE(presenter->Overlay()->ActiveInHierarchy());
    presenter->AdOverlayCountdown(host::AdKind::Interstitial, 2); // late: nothing comes back
    EXPECT_FALSE(presenter->OverlayShown());
    engine::Time::SetTimeScale(1);
}

TEST_F(WindowHostPresenterTest, TheOverlayTakesEveryTapFromTheGameAndItsCloseButtonWorksWhileTheGameInputIsOff) {
    GameScreen game;
    Vector2 centre{270, 480}, corner{10, 10};
    Tap(centre);
    ASSERT_EQ(game.clicks, 1);

    presenter->AdOverlayShown(host::AdKind::Rewarded, 30, true);
    rt.RunFrames(1);
    Tap(centre);     // the card
    Tap(corner);     // the backdrop
    Tap({530, 950}); // beside the close button
    EXPECT_EQ(game.clicks, 1);
    EXPECT_EQ(closeCalls, 0);

    // The game switches its input off during some sequences; the ad is a screen of its own.
    game.events->SetEnabled(false);
    hostCloses = false; // the ad is ending on its own at this moment: the host takes no close
    TapCloseButton();
    EXPECT_EQ(closeCalls, 1);
    EXPECT_TRUE(presenter->OverlayShown()); // stays until the host reports the end
    hostCloses = true;
    TapCloseButton();
    EXPECT_EQ(closeCalls, 2);
    EXPECT_FALSE(presenter->OverlayShown()); // gone at once
    presenter->AdOverlayHidden(host::AdKind::Rewarded, false);
    EXPECT_FALSE(presenter->OverlayShown());

    game.events->SetEnabled(true);
    Tap(centre);
    EXPECT_EQ(game.clicks, 2); // the game has its taps back
}

TEST_F(WindowHostPresenterTest, TheBannerAndTheNativeAdStandWhereTheHostPutsThem) {
    presenter->BannerShown();
    rt.RunFrames(1);
    ASSERT_NE(presenter->Banner(), nullptr);
    ASSERT_TRUE(presenter->Banner()->ActiveInHierarchy());
    Node* strip = presenter->Banner()->Find("Strip");
    engine::Rect bannerRect = ScreenRect(strip);
    EXPECT_EQ(bannerRect, engine::Rect(0, 0, 540, 75)); // 150 of 1920 along the bottom
    EXPECT_EQ(strip->Find("Label")->GetComponent<engine::Text>()->text, "Banner ad");

    // Centred 10 px left of and 20 px above the screen's centre.
    presenter->NativeAdShown({-10, 20, 300, 150, 1});
    rt.RunFrames(1);
    ASSERT_TRUE(presenter->NativeAd()->ActiveInHierarchy());
    EXPECT_EQ(ScreenRect(presenter->NativeAd()->Find("Box")), engine::Rect(110, 425, 300, 150));
    presenter->NativeAdHidden();
    EXPECT_FALSE(presenter->NativeAd()->ActiveInHierarchy());

    presenter->NativeAdShown({0, 0, 0, 150, 1});
    EXPECT_FALSE(presenter->NativeAd()->ActiveInHierarchy());
    EXPECT_TRUE(log.HasError(
        "WindowHostPresenter::NativeAdShown(): the native ad's size 0 x 150 is not a box on screen; it is not shown"));

    // No window: a vibration has nothing to shake.
    presenter->Shake(100);
    EXPECT_FALSE(engine::platform::ShakeWindow(100));
}

// ---- with the real desktop host ------------------------------------------------------------

namespace {

void ResetPlatform() {
    engine::host::HostTransport::Reset();
    AdController::Reset();
    AnalysisController::Reset();
    PlatformController::Reset();
}

// The host runs on real time on its own thread: run frames until its callbacks have arrived. The
// limit only ends a broken test; nothing here measures time.
bool RunUntilDelivered(engine::Runtime& rt, const std::function<bool()>& done, double limitSeconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        rt.RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST_F(WindowHostPresenterTest, ClosingARewardedAdByItsButtonEndsItAndGrantsNoReward) {
    ResetPlatform();
    engine::PlayerPrefs::UseInMemory();
    host::DesktopHostOptions options;
    options.adSeconds = 30; // ends only when closed
    options.adLoadSeconds = 0;
    options.attributionDelay = 0;
    options.lang = "en_US";
    options.versionName = "1.0.0";
    auto desktop = host::DesktopHost::Create(options);
    presenter = std::make_shared<WindowHostPresenter>(std::weak_ptr<host::DesktopHost>(desktop));
    desktop->AddPresenter(presenter);
    PlatformController::Init();
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return AdController::IsRewardedAdReady(); }));

    int rewards = 0;
    AdController::ShowRewardedAd([&] { ++rewards; }, "rotate_wheel");
    ASSERT_TRUE(RunUntilDelivered(rt, [&] { return presenter->OverlayShown(); }));
    EXPECT_EQ(presenter->OverlayTitle()->text, "Rewarded video");
    EXPECT_EQ(presenter->OverlayCountdown()->text, "30");

    TapCloseButton();
    EXPECT_FALSE(presenter->OverlayShown());
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return !AdController::IsRewardedAdPlaying(); }));
    // The next ad has loaded: every callback of the closed one is in, and none was a reward.
    ASSERT_TRUE(RunUntilDelivered(rt, [] { return AdController::IsRewardedAdReady(); }));
    EXPECT_EQ(rewards, 0);
    EXPECT_FALSE(presenter->OverlayShown());

    desktop->Shutdown();
    ResetPlatform();
}

// ---- drawn in a real window ------------------------------------------------------------------

namespace {

// Runs a few frames in a window on SDL's offscreen driver and reads back the last one.
class DrawnPresenterTest : public WindowHostPresenterTest {
protected:
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's compiler keeps allocations it never frees; they are not this code's leaks.
    __lsan::ScopedDisabler driverAllocations;
#endif
    DrawnPresenterTest() {
        if (!std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // TRAYFALL_SHOTS names a folder to keep the pictures in (to look at them).
        const char* keep = std::getenv("TRAYFALL_SHOTS");
        dir = keep && *keep ? fs::path(keep)
                            : fs::path(::testing::TempDir()) / ("presenter_" + std::to_string(::getpid()));
        removeDir = !(keep && *keep);
        fs::create_directories(dir);
    }
    ~DrawnPresenterTest() override {
        if (removeDir)
            fs::remove_all(dir);
    }
    std::shared_ptr<engine::Texture> Draw(const std::string& name, int width = 540, int height = 960) {
        engine::platform::WindowOptions o;
        o.width = width;
        o.height = height;
        o.frames = 20;
        o.fixedDelta = 1.0f / 60.0f;
        o.screenshotPath = (dir / name).string();
        int rc = engine::platform::RunWindowed(rt, o);
        EXPECT_EQ(rc, 0);
        return engine::Texture::LoadFile(o.screenshotPath);
    }
    // Pixel at x, y with y up from the bottom, as screen points run.
    static engine::Color At(const engine::Texture& t, int x, int y) {
        return t.GetPixel(x, t.Height() - 1 - y);
    }
    static float Brightness(engine::Color c) {
        return (c.r + c.g + c.b) / 3;
    }
    static int Bright(const engine::Texture& t, const engine::Rect& r, float level) {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.XMax()); ++x)
                n += Brightness(At(t, x, y)) > level;
        return n;
    }

    fs::path dir;
    bool removeDir = true;
};

} // namespace

TEST_F(DrawnPresenterTest, TheOverlayCoversTheGameWithItsCardCountdownAndCloseButtonInAnyWindow) {
    struct Case {
        host::AdKind kind;
        bool closable;
        int width, height;
        const char* file;
    };
    const Case cases[] = {
        {host::AdKind::Rewarded, true, 540, 960, "rewarded.png"},
        {host::AdKind::Interstitial, false, 960, 540, "interstitial-landscape.png"},
    };
    GameScreen game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        presenter->AdOverlayShown(c.kind, 5, c.closable);
        presenter->AdOverlayCountdown(c.kind, 4);
        auto shot = Draw(c.file, c.width, c.height);
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->Width(), c.width);

        // The game's red screen is dimmed to near black around the card.
        EXPECT_LT(Brightness(At(*shot, 8, 8)), 0.12f);
        // The card's creative is a strong colour, with the countdown in white ink on it.
        engine::Rect creative = ScreenRect(presenter->Overlay()->Find("Card/Creative"));
        engine::Color accent = At(*shot, static_cast<int>(creative.x + 6), static_cast<int>(creative.Center().y));
        EXPECT_GT(std::max({accent.r, accent.g, accent.b}) - std::min({accent.r, accent.g, accent.b}), 0.4f);
        engine::Rect ring = ScreenRect(presenter->Overlay()->Find("Card/Creative/Ring"));
        EXPECT_GT(Bright(*shot, ring, 0.9f), ring.width * ring.height * 0.05f);
        EXPECT_GT(Bright(*shot, ScreenRect(presenter->Overlay()->Find("Card/Title")), 0.9f), 100);
        // The close button's cross, only on the ad that can be closed.
        engine::Rect corner(static_cast<float>(c.width) - 60, static_cast<float>(c.height) - 60, 60, 60);
        EXPECT_EQ(Bright(*shot, corner, 0.8f) > 20, c.closable);
        presenter->AdOverlayHidden(c.kind, true);
    }
}

TEST_F(DrawnPresenterTest, TheBannerAndTheNativeAdDrawOverTheGameAndAVibrationShakesTheWindow) {
    GameScreen game;
    presenter->BannerShown();
    presenter->NativeAdShown({0, 120, 400, 200, 1});
    bool shook = false;
    rt.Post([&] {
        presenter->Shake(40);
        shook = engine::platform::ShakeWindow(40);
    });
    auto shot = Draw("banner.png");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shook);
    EXPECT_FALSE(engine::platform::ShakeWindow(40)); // the window is closed

    // The strip: light, along the bottom, with dark ink in its middle; the game's red above it.
    EXPECT_GT(Brightness(At(*shot, 100, 30)), 0.9f);
    engine::Color above = At(*shot, 100, 200);
    EXPECT_GT(above.r, 0.7f);
    EXPECT_LT(above.g, 0.3f);
    EXPECT_GT(Bright(*shot, {0, 0, 540, 75}, 0.5f), 0);
    int dark = 0;
    for (int x = 170; x < 370; ++x)
        for (int y = 20; y < 55; ++y)
            dark += Brightness(At(*shot, x, y)) < 0.4f;
    EXPECT_GT(dark, 100);
    // The native box: light, where it was placed (centre 270, 600).
    EXPECT_GT(Brightness(At(*shot, 100, 600)), 0.9f);
    EXPECT_GT(Brightness(At(*shot, 440, 600)), 0.9f);
}
