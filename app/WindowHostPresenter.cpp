/*
 * Draws the host's ads with engine UI nodes. Each view is built inactive when first needed, then
 * filled in, activated and deactivated again as the host's calls come in, so later ads reuse the
 * same nodes. The nodes live in the scene, not in the presenter, which keeps Refs to them and
 * tests these before use. While an ad is on screen, AdOverlayView moves the fade and the progress
 * bar by itself each frame; the host's countdown calls only change the number and make it pop. A
 * click on the close button goes the other way, through the close function to the host.
 */
#include "app/WindowHostPresenter.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/platform/Window.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "host/DesktopHost.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

using engine::Color;
using engine::Node;
using engine::RectTransform;
using engine::Vector2;

namespace {

// The rounded shape's texture: a square of side 2 * Radius + 2 whose corners are quarter circles;
// nine-sliced with borders of Radius, it draws any rounded rectangle (and, square, a circle).
constexpr int Radius = 32;

// The overlay's layout, in units of a 1080 x 1920 portrait screen.
constexpr float CardWidth = 900, CardHeight = 1180;
constexpr float FadeInSeconds = 0.2f;
// Time in which the countdown number shrinks back to its normal size after a tick.
constexpr float PopSeconds = 0.3f;

namespace Palette {
constexpr Color Backdrop{0.03f, 0.04f, 0.07f, 0.94f};
constexpr Color Card{0.11f, 0.13f, 0.19f, 1};
constexpr Color Badge{0.99f, 0.80f, 0.22f, 1};
constexpr Color BadgeText{0.16f, 0.12f, 0.02f, 1};
constexpr Color Title{1, 1, 1, 1};
constexpr Color Body{0.84f, 0.86f, 0.93f, 1};
constexpr Color Muted{0.56f, 0.60f, 0.70f, 1};
constexpr Color Ring{0, 0, 0, 0.26f};
constexpr Color Track{0.22f, 0.25f, 0.34f, 1};
constexpr Color Fill{0.99f, 0.80f, 0.22f, 1};
constexpr Color Close{1, 1, 1, 0.16f};
constexpr Color Strip{0.97f, 0.97f, 0.98f, 1};
constexpr Color StripEdge{0.78f, 0.80f, 0.86f, 1};
constexpr Color Ink{0.14f, 0.15f, 0.20f, 1};
constexpr Color Native{0.96f, 0.97f, 0.99f, 1};
} // namespace Palette

// The side is 66 pixels: two borders of 32 and a middle of 2, which is the part that stretches
// when the sprite is sliced. The pixels are white, so that an image's colour alone decides the
// tint.
std::shared_ptr<engine::Sprite> MakeRoundedSprite() {
    constexpr int side = 2 * Radius + 2;
    auto texture = std::make_shared<engine::Texture>(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Distance from the pixel's centre to the straight middle part; antialiased edge.
            float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
            // Zero inside the middle band from 32 to 34, growing towards both edges: x = 0 has its
            // centre at 0.5 and gives 31.5, x = 33 gives 0, x = 65 gives 31.5 again.
            float dx = std::max({Radius - cx, 0.0f, cx - (Radius + 2)});
            float dy = std::max({Radius - cy, 0.0f, cy - (Radius + 2)});
            // A ramp one pixel wide around the radius: a distance of exactly 32 gives 0.5. The
            // middle of an edge (31.5, 0) gives 1 and is solid; the corner pixel (31.5, 31.5) is
            // about 44.5 away and is clamped to 0.
            float coverage = std::clamp(Radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
            texture->SetPixel(x, y, {1, 1, 1, coverage});
        }
    texture->MarkDirty();
    return engine::Sprite::Create(texture, {0, 0, static_cast<float>(side), static_cast<float>(side)}, {0.5f, 0.5f},
                                  100.0f, {Radius, Radius, Radius, Radius});
}

// The cast is unchecked, so it may only be used on nodes created with a RectTransform, as Place
// and CanvasNode do.
RectTransform& R(Node* n) {
    return static_cast<RectTransform&>(n->GetTransform());
}

// A UI node placed against its parent: anchors, pivot, the pivot's offset and the size.
Node* Place(const char* name, Node* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position,
            Vector2 size) {
    Node* n = Node::CreateWith<RectTransform>(name, parent);
    RectTransform& r = R(n);
    r.SetAnchors(anchorMin, anchorMax);
    r.SetPivot(pivot);
    // The size is relative to the span of the anchors. Where both anchors are the same point it is
    // the plain size; across a full-width span, {-96, 100} means 96 narrower than the parent, 48
    // on each side, and 100 high.
    r.SetSizeDelta(size);
    r.SetAnchoredPosition(position);
    return n;
}

Node* Stretched(const char* name, Node* parent) {
    return Place(name, parent, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

// A filled shape: rounded with the corner `radius` (in the node's units) when a sprite is given.
engine::Image* Shape(Node* n, Color color, const std::shared_ptr<engine::Sprite>& rounded = nullptr, float radius = 0) {
    auto* image = n->AddComponent<engine::Image>();
    image->color = color;
    if (rounded && radius > 0) {
        image->sprite = rounded;
        image->type = engine::Image::Type::Sliced;
        // Scales the sprite's 32-pixel border to the wanted corner: radius 48 gives about 0.67,
        // radius 12 about 2.67. A radius of half a square's side makes it a circle.
        image->pixelsPerUnitMultiplier = static_cast<float>(Radius) / radius;
    }
    return image;
}

engine::Text* Label(Node* n, std::string text, float size, Color color, bool bold = false,
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter) {
    auto* t = n->AddComponent<engine::Text>();
    t->text = std::move(text);
    t->fontSize = size;
    t->color = color;
    t->fontStyle = bold ? engine::FontStyle::Bold : engine::FontStyle::Normal;
    t->alignment = alignment;
    // Text lets touches through to what lies behind it; otherwise the cross on the close button
    // would catch the tap meant for the button.
    t->raycastTarget = false;
    return t;
}

// A root canvas of its own above the game; scaled like a phone screen unless `pixels`.
Node* CanvasNode(const char* name, Node* parent, int order, bool pixels) {
    Node* n = Node::CreateWith<RectTransform>(name, parent);
    auto* canvas = n->AddComponent<engine::Canvas>();
    canvas->sortingOrder = order;
    // Without the scaler one unit of the canvas is one screen pixel.
    if (!pixels) {
        auto* scaler = n->AddComponent<engine::CanvasScaler>();
        scaler->referenceResolution = {1080, 1920};
        // The whole portrait layout fits on any screen, a landscape window included.
        scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    }
    return n;
}

// Drives the overlay on real time: the fade-in, the progress bar and the countdown's pop.
class AdOverlayView : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> group;
    engine::Ref<RectTransform> fill;
    engine::Ref<engine::Transform> number;
    double seconds = 0;
    double elapsed = 0;
    // 1 at a countdown tick, falling to 0; Apply turns it into the number's scale.
    float pop = 0;

    std::string TypeName() const override { return "AdOverlayView"; }

    // Applies the reset state at once, so that a reused overlay starts transparent and with an
    // empty bar instead of showing the end of the ad before.
    void Begin(double length) {
        seconds = length;
        elapsed = 0;
        pop = 0;
        Apply();
    }
    void Pop() { pop = 1; }
    // 2 of 5 seconds give 0.4. An ad without a length counts as complete, which also avoids
    // dividing by zero.
    float Progress() const { return seconds > 0 ? static_cast<float>(std::clamp(elapsed / seconds, 0.0, 1.0)) : 1.0f; }
    void Update() override {
        float dt = engine::Time::UnscaledDeltaTime();
        elapsed += dt;
        // Falls evenly, so 0.15 seconds after a tick half of it is left.
        pop = std::max(0.0f, pop - dt / PopSeconds);
        Apply();
    }

private:
    void Apply() {
        // Half visible after 0.1 seconds and opaque from 0.2 on.
        if (auto* g = group.Get())
            g->alpha = std::min(1.0f, static_cast<float>(elapsed) / FadeInSeconds);
        // The fill has no width of its own beyond its anchors, so moving the right anchor to 0.4
        // makes it cover 40% of the track.
        if (auto* f = fill.Get())
            f->SetAnchorMax({Progress(), 1});
        // The square makes the number shrink fast at first and then settle: scale 1.14 at the
        // tick, 1.035 when half the pop is left, 1 at the end.
        if (auto* t = number.Get()) {
            float s = 1 + 0.14f * pop * pop;
            t->SetLocalScale({s, s, 1});
        }
    }
};

// Here, in MessageOf and in AccentOf, a kind other than the two named ones gets a neutral default.
std::string TitleOf(host::AdKind kind) {
    switch (kind) {
    case host::AdKind::Rewarded:
        return "Rewarded video";
    case host::AdKind::Interstitial:
        return "Interstitial";
    default:
        return "Ad";
    }
}

std::string MessageOf(host::AdKind kind) {
    switch (kind) {
    case host::AdKind::Rewarded:
        return "Watch to the end to earn the reward.\nClosing early gives no reward.";
    case host::AdKind::Interstitial:
        return "The game continues when the ad ends.";
    default:
        return "Advertisement";
    }
}

Color AccentOf(host::AdKind kind) {
    switch (kind) {
    case host::AdKind::Rewarded:
        return {0.47f, 0.33f, 0.92f, 1};
    case host::AdKind::Interstitial:
        return {0.05f, 0.58f, 0.62f, 1};
    default:
        return {0.22f, 0.44f, 0.88f, 1};
    }
}

// The small yellow "Ad" mark every ad carries.
Node* AdBadge(Node* parent, const std::shared_ptr<engine::Sprite>& rounded, Vector2 anchor, Vector2 position,
              float height) {
    // The anchor serves as the pivot too, so the position is the distance between matching
    // corners: {0, 1} with {48, -48} sets the badge's top left corner 48 in and 48 down from the
    // parent's.
    Node* badge = Place("Badge", parent, anchor, anchor, anchor, position, {height * 1.7f, height});
    Shape(badge, Palette::Badge, rounded, height * 0.25f);
    // NativeAdShown finds this node by the name "Label" to resize its text, so the two names must
    // stay the same.
    Label(Stretched("Label", badge), "Ad", height * 0.62f, Palette::BadgeText, true);
    return badge;
}

} // namespace

WindowHostPresenter::WindowHostPresenter(std::weak_ptr<host::DesktopHost> desktopHost)
    : WindowHostPresenter(std::function<bool()>([desktopHost] {
          // Once the host is gone this answers false, and a click then leaves the overlay as it
          // is.
          auto h = desktopHost.lock();
          return h && h->CloseAd();
      })) {}

WindowHostPresenter::WindowHostPresenter(std::function<bool()> closeAd) : closeAd_(std::move(closeAd)) {}

WindowHostPresenter::~WindowHostPresenter() {
    // Nodes belong to the main thread's scene; a presenter released elsewhere leaves them to it.
    if (std::this_thread::get_id() != mainThread_)
        return;
    // Destroying the root takes all the views with it. A root that is already gone, or being torn
    // down, is left alone.
    if (Node* views = views_.Get(); views && !views->IsDestroying())
        views->GetRuntime().Destroy(views);
}

Node* WindowHostPresenter::Views() {
    if (!views_)
        views_ = Node::Create("DesktopHostViews");
    return views_.Get();
}

// Does nothing while the overlay exists, so AdOverlayShown can call it for every ad; the other two
// Build methods work the same way. The backdrop is created before the card and the close button so
// that these lie over it.
void WindowHostPresenter::BuildOverlay() {
    if (overlay_)
        return;
    // One sprite serves all three views; whichever is built first makes it.
    if (!rounded_)
        rounded_ = MakeRoundedSprite();
    Node* overlay = CanvasNode("AdOverlay", Views(), OverlayOrder, false);
    overlay_ = overlay;
    auto* view = overlay->AddComponent<AdOverlayView>();
    // One alpha for the whole overlay, so the fade needs no change to the single colours.
    view->group = overlay->AddComponent<engine::CanvasGroup>();
    // The ad is a screen of its own: its close button answers even while the game's input is off.
    Node::Create("EventSystem", overlay)->AddComponent<engine::EventSystem>();

    // Covers the game and takes every touch that misses the ad's own controls.
    Shape(Stretched("Backdrop", overlay), Palette::Backdrop);

    Node* card = Place("Card", overlay, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}, {CardWidth, CardHeight});
    Shape(card, Palette::Card, rounded_, 48);
    AdBadge(card, rounded_, {0, 1}, {48, -48}, 56);
    Label(Place("Source", card, {1, 1}, {1, 1}, {1, 1}, {-48, -52}, {560, 48}), "Test ad \u00b7 desktop host", 30,
          Palette::Muted, false, engine::TextAnchor::MiddleRight);
    title_ =
        Label(Place("Title", card, {0, 1}, {1, 1}, {0.5f, 1}, {0, -140}, {-96, 100}), "", 72, Palette::Title, true);

    Node* creative = Place("Creative", card, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -270}, {CardWidth - 96, 560});
    creative_ = creative;
    // Only a starting colour; AdOverlayShown sets the one that fits the kind of ad.
    Shape(creative, AccentOf(host::AdKind::Rewarded), rounded_, 36);
    Node* ring = Place("Ring", creative, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 24}, {320, 320});
    Shape(ring, Palette::Ring, rounded_, 160);
    Node* number = Stretched("Countdown", ring);
    countdown_ = Label(number, "", 190, Palette::Title, true);
    unit_ = Label(Place("Unit", creative, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -200}, {600, 60}), "", 36,
                  {1, 1, 1, 0.85f});

    message_ = Label(Place("Message", card, {0, 1}, {1, 1}, {0.5f, 1}, {0, -860}, {-96, 130}), "", 38, Palette::Body);
    message_->lineSpacing = 1.15f;

    Node* track = Place("Progress", card, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 84}, {CardWidth - 96, 24});
    Shape(track, Palette::Track, rounded_, 12);
    // Both horizontal anchors start at 0, which is an empty bar. The left one stays there while
    // AdOverlayView moves the right one.
    Node* fill = Place("Fill", track, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    Shape(fill, Palette::Fill, rounded_, 12);

    Node* close = Place("Close", overlay, {1, 1}, {1, 1}, {1, 1}, {-40, -40}, {120, 120});
    Shape(close, Palette::Close, rounded_, 60);
    Label(Stretched("Label", close), "\u00d7", 96, Palette::Title);
    auto* button = close->AddComponent<engine::Button>();
    // The listener captures a copy of the function and a Ref to the overlay, not the presenter
    // itself. The nodes can outlive the presenter, when it is released on another thread, and a
    // click must still work then.
    std::function<bool()> closeAd = closeAd_;
    engine::Ref<Node> self(overlay);
    button->onClick.AddListener([closeAd, self] {
        // Gone at once when the host took the close; otherwise the host's own end is on its way.
        if (closeAd && closeAd())
            if (Node* o = self.Get())
                o->SetActive(false);
    });
    closeButton_ = button;

    view->fill = &R(fill);
    view->number = &number->GetTransform();
    overlay->SetActive(false);
}

void WindowHostPresenter::BuildBanner() {
    if (banner_)
        return;
    if (!rounded_)
        rounded_ = MakeRoundedSprite();
    Node* banner = CanvasNode("Banner", Views(), BannerOrder, false);
    banner_ = banner;
    // A phone banner: 50 of 360 points across, along the bottom edge. It takes the taps it covers.
    Node* strip = Place("Strip", banner, {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 150});
    Shape(strip, Palette::Strip);
    Shape(Place("Edge", strip, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 3}), Palette::StripEdge);
    AdBadge(strip, rounded_, {0, 0.5f}, {32, 0}, 48);
    // 320 narrower than the strip, which leaves 160 free on each side; the badge on the left ends
    // at 32 + 81.6 = 113.6.
    Label(Place("Label", strip, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-320, 0}), "Banner ad", 46, Palette::Ink, true);
    Label(Place("Source", strip, {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-32, 0}, {240, 48}), "desktop host", 28,
          Palette::Muted, false, engine::TextAnchor::MiddleRight);
    banner->SetActive(false);
}

void WindowHostPresenter::BuildNativeAd() {
    if (nativeAd_)
        return;
    if (!rounded_)
        rounded_ = MakeRoundedSprite();
    // In screen pixels, as the host's placement is given.
    Node* native = CanvasNode("NativeAd", Views(), NativeAdOrder, true);
    nativeAd_ = native;
    // A provisional size; NativeAdShown sets the real one before the node is activated.
    Node* box = Place("Box", native, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
    nativeBox_ = box;
    Shape(box, Palette::Native, rounded_, 8);
    nativeBadge_ = AdBadge(box, rounded_, {0, 1}, {8, -8}, 24);
    nativeTitle_ = Label(Stretched("Title", box), "Native ad", 20, Palette::Ink, true);
    native->SetActive(false);
}

// Texts, colour, close button and clock are all set before the overlay is activated, so that
// nothing of the ad before appears in its first frame.
void WindowHostPresenter::AdOverlayShown(host::AdKind kind, double seconds, bool closable) {
    BuildOverlay();
    Node* overlay = overlay_.Get();
    if (!overlay)
        return;
    if (auto* t = title_.Get())
        t->text = TitleOf(kind);
    if (auto* m = message_.Get())
        m->text = MessageOf(kind);
    // Rounded up so that a started second counts: 4.2 seconds begin at "5". A negative length is
    // taken as 0.
    SetCountdown(static_cast<int>(std::ceil(std::max(0.0, seconds))));
    if (Node* creative = creative_.Get())
        creative->GetComponent<engine::Image>()->color = AccentOf(kind);
    if (auto* close = closeButton_.Get())
        close->GetNode().SetActive(closable);
    auto* view = overlay->GetComponent<AdOverlayView>();
    view->Begin(std::max(0.0, seconds));
    overlay->SetActive(true);
    // Drawn above the game's canvases and the banner even if the scene was reordered.
    overlay->GetComponent<engine::Canvas>()->sortingOrder = OverlayOrder;
    // Kept so that a countdown or an end reported for another kind of ad leaves this one alone.
    shownKind_ = kind;
}

void WindowHostPresenter::AdOverlayCountdown(host::AdKind kind, int secondsLeft) {
    if (!OverlayShown() || kind != shownKind_)
        return;
    SetCountdown(secondsLeft);
    overlay_->GetComponent<AdOverlayView>()->Pop();
}

// Negative values show as 0, and only exactly 1 takes the singular.
void WindowHostPresenter::SetCountdown(int secondsLeft) {
    secondsLeft = std::max(0, secondsLeft);
    if (auto* c = countdown_.Get())
        c->text = std::to_string(secondsLeft);
    if (auto* u = unit_.Get())
        u->text = secondsLeft == 1 ? "second left" : "seconds left";
}

// Whether the ad was completed makes no difference to the view. After a click that already hid the
// overlay this finds nothing shown and does nothing.
void WindowHostPresenter::AdOverlayHidden(host::AdKind kind, bool) {
    if (OverlayShown() && kind == shownKind_)
        HideOverlay();
}

void WindowHostPresenter::HideOverlay() {
    if (Node* overlay = overlay_.Get())
        overlay->SetActive(false);
}

bool WindowHostPresenter::OverlayShown() const {
    Node* overlay = overlay_.Get();
    return overlay && overlay->ActiveSelf();
}

// 0 before the overlay has been built.
float WindowHostPresenter::OverlayProgress() const {
    Node* overlay = overlay_.Get();
    return overlay ? overlay->GetComponent<AdOverlayView>()->Progress() : 0.0f;
}

void WindowHostPresenter::BannerShown() {
    BuildBanner();
    if (Node* banner = banner_.Get())
        banner->SetActive(true);
}

// May be called again to move or resize the ad, since everything that depends on the size is set
// anew. A refused size returns before any node is touched, so a native ad already on screen stays
// as it was.
void WindowHostPresenter::NativeAdShown(const host::NativeAdRect& rect) {
    // The host passes the game's placement on as it came; a box the screen cannot hold is not drawn.
    if (rect.width <= 0 || rect.height <= 0 || rect.width > 16384 || rect.height > 16384) {
        engine::Log::Error(fmt::format("WindowHostPresenter::NativeAdShown(): the native ad's size {} x {} is not a "
                                       "box on screen; it is not shown",
                                       rect.width, rect.height));
        return;
    }
    BuildNativeAd();
    Node* native = nativeAd_.Get();
    Node* box = nativeBox_.Get();
    if (!native || !box)
        return;
    auto w = static_cast<float>(rect.width), h = static_cast<float>(rect.height);
    RectTransform& r = R(box);
    // The placement's point is the box's centre, measured from the screen's centre with y up.
    r.SetSizeDelta({w, h});
    // The box has its anchors and pivot in the middle, so the placement needs no conversion: {0,
    // -300} is 300 pixels below the screen's centre.
    r.SetAnchoredPosition({static_cast<float>(rect.x), static_cast<float>(rect.y)});
    float shortSide = std::min(w, h);
    // The corner radius is 8% of the shorter side: a box of 600 x 250 gets 20 pixels, a multiplier
    // of 1.6.
    box->GetComponent<engine::Image>()->pixelsPerUnitMultiplier = static_cast<float>(Radius) / (shortSide * 0.08f);
    if (auto* t = nativeTitle_.Get())
        t->fontSize = std::clamp(h * 0.22f, 8.0f, 72.0f);
    if (Node* badge = nativeBadge_.Get()) {
        // For 600 x 250 the badge is 40 high and 68 wide, 16 from the corner. The limits keep it
        // readable in a tiny box and modest in a large one.
        float bh = std::clamp(shortSide * 0.16f, 12.0f, 40.0f), inset = bh * 0.4f;
        R(badge).SetSizeDelta({bh * 1.7f, bh});
        R(badge).SetAnchoredPosition({inset, -inset});
        // The factors 1.7, 0.25 and 0.62 repeat those in AdBadge; change them together, or the
        // native ad's badge takes another shape than the others.
        badge->GetComponent<engine::Image>()->pixelsPerUnitMultiplier = static_cast<float>(Radius) / (bh * 0.25f);
        if (auto* label = badge->Find("Label")->GetComponent<engine::Text>())
            label->fontSize = bh * 0.62f;
    }
    native->SetActive(true);
}

void WindowHostPresenter::NativeAdHidden() {
    if (Node* native = nativeAd_.Get())
        native->SetActive(false);
}

void WindowHostPresenter::Shake(int64_t milliseconds) {
    // A long vibration pattern does not rattle the window for longer than a second.
    engine::platform::ShakeWindow(static_cast<int>(std::clamp<int64_t>(milliseconds, 0, 1000)));
}
