// The layout audit: every window of the game, and the in-game screen in play, drawn on a real GL
// context in each of the six languages at four screen shapes (two phones, a tablet, a landscape
// desktop), with the player's values at their longest. Every text shown is judged from what was
// drawn: its glyphs stay inside its own rectangle and its mask, touch no other text or icon of the
// window, and read against the pixels behind them (4.5:1 below 72 canvas units, the 24 CSS pixels
// of a phone whose 360 CSS pixels span the 1080-unit canvas; 3:1 from there up). Each window is
// drawn twice per language and shape: as shown, and with the texts' fills hidden but their halos
// (outlines, drop shadows) kept, which is what each text reads against; every measure reuses those
// two frames. A failure names the window, the language, the shape and the node.
//
// TRAYFALL_LAYOUT_FRAMES=DIR also writes each frame drawn, as DIR/<shape>/<window>-<locale>.png,
// and after each language at 540 x 960 the contact sheet of the frames there so far,
// DIR/contact-sheet-540x960.png: a column per language (en, ja, ko, zh-Hans, zh-Hant, ru), a row
// per window in the audit's order, each frame a quarter of its size.
#include "tests/game/screens/ScreensFixture.h"

#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/localization/LanguageData.h"
#include "game/rewards/ChestInfo.h"
#include "game/rewards/PaypelWindow.h"
#include "game/tables/GameData.h"
#include "game/ui/UITipsManager.h"
#include "game/ui/WindowParameter.h"
#include "tests/support/Contrast.h"
#include "tests/support/OffscreenGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

// A named namespace: the folder's tests compile as one unit, beside other files' helpers.
namespace layoutaudit {

using engine::Rect;
using UIFrameWork::DisplayState;

struct AuditShape {
    const char* name;
    int width, height;
};
struct AuditLanguage {
    const char* name;
    const char* locale;
};
struct AuditCase {
    AuditShape shape;
    AuditLanguage language;
};

// One quad a graphic drew: corners bottom-left, bottom-right, top-right, top-left in screen pixels
// (y up), their texture coordinates and the drawn alpha.
struct DrawnQuad {
    engine::Vector2 corner[4];
    engine::Vector2 uv[4];
    float alpha = 1;
};

// What one graphic drew into the frame, in drawing order.
struct DrawnGraphic {
    const engine::Graphic* graphic = nullptr;
    size_t order = 0;
    Rect bounds;              // screen pixels, y up
    std::optional<Rect> clip; // the mask it is drawn under
    const engine::Texture* texture = nullptr;
    std::vector<DrawnQuad> quads;
    std::vector<Rect> glyphs; // a text's glyph boxes
};

Rect Inflate(const Rect& r, float by) {
    return Rect::MinMax(r.XMin() - by, r.YMin() - by, r.XMax() + by, r.YMax() + by);
}
bool Inside(const Rect& inner, const Rect& outer, float tolerance) {
    return inner.XMin() >= outer.XMin() - tolerance && inner.YMin() >= outer.YMin() - tolerance &&
           inner.XMax() <= outer.XMax() + tolerance && inner.YMax() <= outer.YMax() + tolerance;
}
Rect Union(const std::vector<Rect>& rects) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Rect& r : rects) {
        x0 = std::min(x0, r.XMin());
        y0 = std::min(y0, r.YMin());
        x1 = std::max(x1, r.XMax());
        y1 = std::max(y1, r.YMax());
    }
    return rects.empty() ? Rect{} : Rect::MinMax(x0, y0, x1, y1);
}
// The screen rectangle a node's RectTransform covers.
Rect ScreenRectOf(const engine::Node& n) {
    auto corners = static_cast<const engine::RectTransform&>(n.GetTransform()).GetWorldCorners();
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const auto& c : corners) {
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
    }
    return Rect::MinMax(x0, y0, x1, y1);
}

// A text's quads as glyph boxes: an outline draws each glyph many times around itself, one after
// the other, and the fill draws it again inside; each glyph keeps one box.
void AddGlyphBox(std::vector<Rect>& boxes, const Rect& quad) {
    for (const Rect& b : boxes)
        if (Inside(quad, b, 0.5f))
            return;
    if (!boxes.empty()) {
        Rect& last = boxes.back();
        Rect common = last.Intersect(quad);
        if (common.width * common.height > 0.3f * quad.width * quad.height) {
            last = Rect::MinMax(std::min(last.XMin(), quad.XMin()), std::min(last.YMin(), quad.YMin()),
                                std::max(last.XMax(), quad.XMax()), std::max(last.YMax(), quad.YMax()));
            return;
        }
    }
    boxes.push_back(quad);
}

// The drawn opacity of an image at a screen point: its texture's alpha there times its colour's.
float AlphaAt(const DrawnGraphic& img, engine::Vector2 p) {
    const engine::Texture* tex = img.texture;
    if (img.clip && !img.clip->Contains(p))
        return 0;
    float best = 0;
    for (const DrawnQuad& q : img.quads) {
        engine::Vector2 a = q.corner[1] - q.corner[0], b = q.corner[3] - q.corner[0], d = p - q.corner[0];
        float det = a.x * b.y - a.y * b.x;
        if (std::abs(det) < 1e-6f)
            continue;
        float s = (d.x * b.y - d.y * b.x) / det, t = (a.x * d.y - a.y * d.x) / det;
        if (s < 0 || s > 1 || t < 0 || t > 1)
            continue;
        float alpha = q.alpha;
        if (tex && tex->Format() == engine::TextureFormat::RGBA8 && tex->Width() > 1) {
            engine::Vector2 uv = q.uv[0] + (q.uv[1] - q.uv[0]) * s + (q.uv[3] - q.uv[0]) * t;
            int x = std::clamp(static_cast<int>(uv.x * static_cast<float>(tex->Width())), 0, tex->Width() - 1);
            int y = std::clamp(static_cast<int>(uv.y * static_cast<float>(tex->Height())), 0, tex->Height() - 1);
            alpha *= static_cast<float>(tex->Pixels()[(static_cast<size_t>(y) * tex->Width() + x) * 4 + 3]) / 255.0f;
        }
        best = std::max(best, alpha);
    }
    return best;
}

// Pixel centres of a screen rectangle, at most about 4000 of them.
std::vector<engine::Vector2> Samples(const Rect& r) {
    float step = std::max(1.0f, std::sqrt(r.width * r.height / 4000.0f));
    std::vector<engine::Vector2> out;
    for (float y = r.YMin() + step / 2; y < r.YMax(); y += step)
        for (float x = r.XMin() + step / 2; x < r.XMax(); x += step)
            out.push_back({x, y});
    return out;
}

// Every graphic of the frame as the renderer gets it: the canvases' lists in drawing order, each
// element tagged with the graphic that added it.
std::vector<DrawnGraphic> CollectDrawn(engine::Runtime& rt, int width, int height) {
    engine::SceneView view;
    engine::CollectScene(rt, width, height, view);
    std::vector<DrawnGraphic> out;
    size_t order = 0;
    for (size_t l = 0; l < view.canvasCount; ++l) {
        const engine::UIDrawList& list = view.canvases[l];
        for (const auto& e : list.Elements()) {
            ++order;
            const auto* g = static_cast<const engine::Graphic*>(e.owner);
            if (!g)
                continue;
            DrawnGraphic d;
            d.graphic = g;
            d.order = order;
            d.bounds = e.bounds;
            if (e.clip >= 0)
                d.clip = list.Clips()[static_cast<size_t>(e.clip)];
            d.texture = e.texture;
            for (uint32_t i = e.firstIndex; i + 6 <= e.firstIndex + e.indexCount; i += 6) {
                // Quads are two triangles (0 1 2) (0 2 3) of four corners.
                const uint32_t at[4] = {0, 1, 2, 5};
                DrawnQuad q;
                std::vector<Rect> points;
                for (int k = 0; k < 4; ++k) {
                    const engine::UIVertex& v = list.Vertices()[list.Indices()[i + at[k]]];
                    q.corner[k] = v.position;
                    q.uv[k] = v.uv;
                    q.alpha = static_cast<float>((v.color >> 24) & 0xff) / 255.0f;
                    points.push_back(Rect{v.position.x, v.position.y, 0, 0});
                }
                d.quads.push_back(q);
                if (dynamic_cast<const engine::Text*>(g))
                    AddGlyphBox(d.glyphs, Union(points));
            }
            out.push_back(std::move(d));
        }
    }
    return out;
}

std::string PathOf(const engine::Node& n, const engine::Node& root) {
    std::string path = n.Name();
    for (const engine::Node* p = n.Parent(); p && p != &root; p = p->Parent())
        path = p->Name() + "/" + path;
    return path;
}

// A text's drop shadow (a sibling named "Shadow" with the same text) belongs to that text's look:
// it is judged as ink and stays in the frame behind the texts, which the label reads against.
bool IsShadow(const engine::Text& t) {
    return t.GetNode().Name() == "Shadow";
}
bool IsShadowPair(const engine::Text& a, const engine::Text& b) {
    return (IsShadow(a) || IsShadow(b)) && a.text == b.text;
}

// The frame of one window: the pixels as shown and behind the texts, and what each graphic drew.
struct Frame {
    int width = 0, height = 0;
    // As shown; with every text's fill hidden and the halos kept (drop shadows, outlines): what a
    // text reads against, since a halo is there for its own text and overlaps none other's.
    std::vector<uint8_t> with, behind;
    std::vector<DrawnGraphic> drawn;
    // y up, as the UI's screen space; the read-back rows run top down.
    const uint8_t* At(const std::vector<uint8_t>& px, int x, int y) const {
        return &px[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    }
};

std::vector<AuditCase> AuditCases() {
    std::vector<AuditCase> cases;
    for (AuditShape s : {AuditShape{"Phone540x960", 540, 960}, AuditShape{"Phone1080x1920", 1080, 1920},
                         AuditShape{"Tablet1536x2048", 1536, 2048}, AuditShape{"Landscape1920x1080", 1920, 1080}})
        for (AuditLanguage l :
             {AuditLanguage{"en", "en_US"}, AuditLanguage{"ja", "ja_JP"}, AuditLanguage{"ko", "ko_KR"},
              AuditLanguage{"zhHans", "zh_CN"}, AuditLanguage{"zhHant", "zh_TW"}, AuditLanguage{"ru", "ru_RU"}})
            cases.push_back({s, l});
    return cases;
}

// One view of the audit: a window opened as the game opens it, then (when `then` is set) taken to
// one of its other states once it stands. `name` tells views of one window apart.
struct View {
    std::string window;
    std::function<void()> open;
    std::function<void()> then;
    std::string name;
    const std::string& Name() const { return name.empty() ? window : name; }
};

class LayoutAudit : public ::testing::TestWithParam<AuditCase> {
protected:
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's compiler keeps allocations it never frees; they are not this code's leaks.
    __lsan::ScopedDisabler driverAllocations;
#endif
    void SetUp() override {
        const AuditCase& c = GetParam();
        std::string why;
        ASSERT_TRUE(context.Open(c.shape.width, c.shape.height, why)) << why;
        ScreensTest::ResetPlatform();
        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
        engine::Resources::SetRoot(std::filesystem::path(TRAYFALL_ASSETS_DIR) / "Resources");
        ResourceManager::ht.clear();
        engine::PlayerPrefs::UseInMemory();
        UserInfo::Reset();
        UserInfo::N1 = 1;
        PlatformController::LanguageAndCountry = c.language.locale;
        LanguageData::Reset();
        LanguageData::ApplyTextLanguage();
        // A fresh glyph atlas, as a run in one language has: two dozen languages and shapes in one
        // process would fill it and start it over in the middle of a frame.
        engine::TextEngine::ClearCaches();
        PlayerData::IsGuidedRemind().SetValue(true);
        PlayerData::IsGuidedFreeze().SetValue(true);
        engine::Screen::SetSize(c.shape.width, c.shape.height);
        engine::Random::InitState(7);
        rt.SetManualDelta(1.0f / 60);
        engine::Physics::SetGravity(engine::Physics::Gravity() * 2.0f);
        engine::Resources::Load<engine::PrefabAsset>("Scenes/Game")->Instantiate();
        rt.RunFrames(1);
        AssetBundleManager::Instance()->Load();
        ASSERT_TRUE(rt.RunUntil([] { return AssetBundleManager::Instance()->IsInited(); }, 10));
        gc = GameController::Instance();
        gc->InitGame();
        ui = UIFrameWork::UIManager::Instance();
        FillLongestValues();
    }
    void TearDown() override {
        engine::Time::SetTimeScale(1);
        ResourceManager::ht.clear();
        ScreensTest::ResetPlatform();
        UserInfo::Reset();
        PlatformController::LanguageAndCountry.clear();
        LanguageData::Reset();
    }

    // The longest values a player realistically sees: six-digit coins, a cash balance in the
    // hundreds of dollars, two-digit energy and props, the last level of the tables.
    void FillLongestValues() {
        GameData::Load();
        lastLevel = GameData::LevelInfoDic().rbegin()->first;
        PlayerData::CurLevel().SetValue(lastLevel);
        // The level chest that level is heading for, so the counts toward it read as a player's.
        for (const auto& [id, chest] : GameData::LevelBoxInfoDic())
            if (chest.unlockLevel >= lastLevel || id == GameData::LevelBoxInfoDic().rbegin()->first) {
                PlayerData::CurLevelChestLevel().SetValue(id);
                break;
            }
        PlayerData::CoinCount().SetValue(999999);
        PlayerData::RemindCount().SetValue(99);
        PlayerData::FreezeCount().SetValue(99);
        PlayerData::IsUnlockRemind().SetValue(true);
        PlayerData::IsUnlockFreeze().SetValue(true);
        UserInfo::SetCoins(999999);
        UserInfo::Usd = 99999;
        UserInfo::Strength = 99;
        UserInfo::MaxStrength = 99;
        UserInfo::CurLevel = lastLevel;
    }

    std::vector<View> Views() {
        auto plain = [this](const std::string& w) { return View{w, [this, w] { ui->ShowWindow(w); }, {}, {}}; };
        std::vector<View> views;
        views.push_back(plain("LoadingWindow"));
        views.push_back(plain("MainWindow"));
        for (const char* w : {"ShopWindow", "VideoShopWindow", "WheelWindow", "PotWindow", "TaskWindow", "PaypelWindow",
                              "SettingWindow", "RateUsWindow", "NetErrorWindow", "NetLoadingWindow"})
            views.push_back(plain(w));
        views.push_back(View{"ChestOpenWindow",
                             [this] {
                                 const auto& chests = GameData::StarBoxInfoDic();
                                 const auto& star = chests.rbegin()->second;
                                 ui->ShowWindow("ChestOpenWindow", UIFrameWork::WindowParameter(
                                                                       ChestInfo(BoxType::Star, star.remindCount,
                                                                                 star.freezeCount, star.coinCount)));
                             },
                             {},
                             {}});
        // The cash-out form, and the tip that an empty form brings up over it; the success page.
        auto wallet = [this]() { return ui->GetWindow<PaypelWindow>("PaypelWindow"); };
        views.push_back(View{"PaypelWindow", [this] { ui->ShowWindow("PaypelWindow"); },
                             [this, wallet] {
                                 wallet()->ShowPaypel();
                                 rt.RunFrames(2);
                                 wallet()->OnClickOk1(); // the form is empty: a tip says so
                             },
                             "PaypelWindow-form"});
        views.push_back(View{"PaypelWindow", [this] { ui->ShowWindow("PaypelWindow"); },
                             [wallet] { wallet()->OnWithDrawSuccess(); }, "PaypelWindow-redeemed"});
        views.push_back(View{"GameWindow", [this] { StartLevel(); }, {}, {}});
        for (const char* w : {"PauseWindow", "TimeOutWindow", "BoxOutWindow", "FailedWindow", "SuccessWindow"})
            views.push_back(plain(w));
        return views;
    }

    void StartLevel() {
        PlayerData::CurLevel().SetValue(lastLevel);
        gc->GameStart();
        ItemManager* board = gc->itemManager.Get();
        ASSERT_TRUE(rt.RunUntil([&] { return !board->isDropping && ui->EventSystem()->Enabled(); }, 60));
    }

    // Opens the view, lets its animations end, draws it as shown and behind its texts.
    Frame DrawView(const View& v) {
        v.open();
        rt.RunUntil(
            [&] { return ui->GetWindow(v.window) && ui->GetWindow(v.window)->DisplayState() == DisplayState::Show; },
            5);
        rt.RunFor(1.0); // counters and bars come to rest
        if (v.window != "NetLoadingWindow" && ui->IsShowWindow("NetLoadingWindow")) {
            ui->HideWindow("NetLoadingWindow");
            rt.RunFor(0.5);
        }
        if (v.then) {
            v.then();
            rt.RunFor(0.5); // a tip has risen into place
        }
        const AuditShape& s = GetParam().shape;
        Frame f;
        f.width = s.width;
        f.height = s.height;
        context.renderer->Render(rt, s.width, s.height);
        f.with = context.renderer->ReadPixels(s.width, s.height);
        f.drawn = CollectDrawn(rt, s.width, s.height);
        struct Kept {
            engine::Text* text;
            float fill;
        };
        std::vector<Kept> kept;
        for (const DrawnGraphic& d : f.drawn)
            if (auto* t = dynamic_cast<engine::Text*>(const_cast<engine::Graphic*>(d.graphic)))
                kept.push_back({t, t->color.a});
        for (const Kept& k : kept)
            k.text->color.a = IsShadow(*k.text) ? k.fill : 0;
        context.renderer->Render(rt, s.width, s.height);
        f.behind = context.renderer->ReadPixels(s.width, s.height);
        for (const Kept& k : kept)
            k.text->color.a = k.fill;
        WriteFrame(v.Name(), f);
        return f;
    }

    void WriteFrame(const std::string& window, const Frame& f) {
        const char* dir = std::getenv("TRAYFALL_LAYOUT_FRAMES");
        if (!dir)
            return;
        std::filesystem::path folder = std::filesystem::path(dir) / GetParam().shape.name;
        std::filesystem::create_directories(folder);
        engine::Texture shot(f.width, f.height);
        std::copy(f.with.begin(), f.with.end(), shot.Pixels());
        for (size_t i = 3; i < f.with.size(); i += 4)
            shot.Pixels()[i] = 255; // the framebuffer's alpha is not the picture's
        shot.WritePng(folder / (window + "-" + GetParam().language.locale + ".png"));
    }

    void WriteContactSheet(const std::vector<View>& views) {
        const char* dir = std::getenv("TRAYFALL_LAYOUT_FRAMES");
        const AuditShape& shape = GetParam().shape;
        if (!dir || shape.width != 540 || shape.height != 960)
            return;
        const int k = 4, gap = 6, w = shape.width / k, h = shape.height / k;
        auto cases = AuditCases();
        std::vector<AuditLanguage> languages;
        for (const AuditCase& c : cases)
            if (c.shape.width == shape.width && c.shape.height == shape.height)
                languages.push_back(c.language);
        int columns = static_cast<int>(languages.size()), rows = static_cast<int>(views.size());
        engine::Texture sheet(columns * (w + gap) + gap, rows * (h + gap) + gap);
        sheet.Fill(engine::Color{0.11f, 0.12f, 0.3f, 1});
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < columns; ++col) {
                auto frame = engine::Texture::LoadFile(std::filesystem::path(dir) / shape.name /
                                                       (views[row].Name() + "-" + languages[col].locale + ".png"));
                if (!frame)
                    continue; // that language has not run yet
                // Each cell is the mean of the k x k pixels it stands for.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        int sum[4] = {0, 0, 0, 0};
                        for (int dy = 0; dy < k; ++dy)
                            for (int dx = 0; dx < k; ++dx) {
                                const uint8_t* p = frame->Pixels() +
                                                   (static_cast<size_t>(y * k + dy) * frame->Width() + x * k + dx) * 4;
                                for (int c = 0; c < 4; ++c)
                                    sum[c] += p[c];
                            }
                        uint8_t* out =
                            sheet.Pixels() + (static_cast<size_t>(gap + row * (h + gap) + y) * sheet.Width() + gap +
                                              col * (w + gap) + x) *
                                                 4;
                        for (int c = 0; c < 4; ++c)
                            out[c] = static_cast<uint8_t>(sum[c] / (k * k));
                    }
            }
        sheet.WritePng(std::filesystem::path(dir) / "contact-sheet-540x960.png");
    }

    // Every failure of the window's texts, one line each.
    // The tips standing over the screen: they are part of whatever window they cover.
    std::vector<const engine::Node*> ShownTips() {
        std::vector<const engine::Node*> tips;
        Tips* tipTemplate = UITipsManager::Instance()->tipTemplate.Get();
        const engine::Node* holder = tipTemplate ? tipTemplate->GetNode().Parent() : nullptr;
        for (size_t i = 0; holder && i < holder->ChildCount(); ++i) {
            const engine::Node* n = holder->Child(i);
            if (n != &tipTemplate->GetNode() && n->ActiveInHierarchy() && n->GetComponent<Tips>())
                tips.push_back(n);
        }
        return tips;
    }

    std::vector<std::string> Judge(const View& view, const Frame& f) {
        const std::string window = view.Name();
        const engine::Node* root = &ui->GetWindow(view.window)->GetNode();
        std::vector<const engine::Node*> roots = ShownTips();
        roots.push_back(root);
        auto shown = [&](const engine::Node& n) {
            return std::any_of(roots.begin(), roots.end(),
                               [&](const engine::Node* r) { return &n == r || n.IsChildOf(r); });
        };
        const AuditCase& c = GetParam();
        float unit = static_cast<float>(ui->PixelRate.y); // screen pixels per canvas unit
        float pad = std::max(1.0f, 4 * unit);             // the least gap between a text and its neighbours
        Rect screen{0, 0, static_cast<float>(f.width), static_cast<float>(f.height)};
        std::vector<const DrawnGraphic*> texts, images;
        for (const DrawnGraphic& d : f.drawn) {
            if (!shown(d.graphic->GetNode()))
                continue;
            if (dynamic_cast<const engine::Text*>(d.graphic))
                texts.push_back(&d);
            else if (dynamic_cast<const engine::Image*>(d.graphic) && d.graphic->color.a > 0.2f)
                images.push_back(&d);
        }
        std::vector<std::string> failures;
        auto fail = [&](const DrawnGraphic& d, const std::string& what) {
            const auto& t = static_cast<const engine::Text&>(*d.graphic);
            failures.push_back(window + " " + c.language.locale + " " + c.shape.name + ": " +
                               PathOf(t.GetNode(), *root) + " \"" + engine::TextEngine::StripTags(t.text) + "\" " +
                               what);
        };
        for (const DrawnGraphic* d : texts) {
            const auto& text = static_cast<const engine::Text&>(*d->graphic);
            if (d->glyphs.empty())
                continue;
            Rect ink = Union(d->glyphs);
            Rect own = ScreenRectOf(text.GetNode());
            if (!Inside(ink, own, 1.0f))
                fail(*d,
                     fmt::format("leaves its rectangle: ink {:.0f},{:.0f} to {:.0f},{:.0f}, rectangle {:.0f},{:.0f} "
                                 "to {:.0f},{:.0f}",
                                 ink.XMin(), ink.YMin(), ink.XMax(), ink.YMax(), own.XMin(), own.YMin(), own.XMax(),
                                 own.YMax()));
            if (text.Layout().truncated)
                fail(*d, "is cut: lines do not fit its height");
            if (d->clip && !Inside(ink, *d->clip, 1.0f))
                fail(*d, "is cut by the mask it is drawn under");
            if (!Inside(ink, screen, 0.0f))
                fail(*d, "runs off the screen");
            for (const DrawnGraphic* o : texts) {
                if (o == d || o->glyphs.empty() || o->order < d->order)
                    continue;
                const auto& other = static_cast<const engine::Text&>(*o->graphic);
                if (IsShadowPair(text, other))
                    continue;
                bool touch = false;
                for (const Rect& a : d->glyphs)
                    for (const Rect& b : o->glyphs)
                        touch = touch || Inflate(a, pad / 2).Overlaps(Inflate(b, pad / 2));
                if (touch)
                    fail(*d, "touches the text " + PathOf(other.GetNode(), *root));
            }
            JudgeNeighbours(*d, images, pad, *root, fail);
            if (!IsShadow(text))
                JudgeContrast(*d, f, fail);
        }
        return failures;
    }

    // Icons against a text, by their drawn opacity: the last image drawn before the text that lies
    // under the whole text (and its margin) is its plate; an image between that plate and the text
    // that reaches into the margin touches it; an image drawn later over a glyph covers it.
    template <class Fail>
    void JudgeNeighbours(const DrawnGraphic& d, const std::vector<const DrawnGraphic*>& images, float pad,
                         const engine::Node& root, Fail& fail) {
        Rect margin = Inflate(Union(d.glyphs), pad);
        std::vector<engine::Vector2> around = Samples(margin);
        auto opaque = [](const DrawnGraphic& img, engine::Vector2 p) { return AlphaAt(img, p) > 0.35f; };
        // A bar's count reads over the bar: its track and fill are the count's plate together.
        const engine::Node* bar = &d.graphic->GetNode();
        while (bar && !bar->GetComponent<engine::Slider>())
            bar = bar->Parent();
        size_t plate = 0;
        for (const DrawnGraphic* img : images)
            if (img->order < d.order && img->bounds.Overlaps(margin) &&
                std::all_of(around.begin(), around.end(), [&](engine::Vector2 p) { return opaque(*img, p); }))
                plate = std::max(plate, img->order);
        for (const DrawnGraphic* img : images) {
            if (img->order <= plate || !img->bounds.Overlaps(margin) || (bar && img->graphic->GetNode().IsChildOf(bar)))
                continue;
            if (img->order < d.order) {
                if (std::any_of(around.begin(), around.end(), [&](engine::Vector2 p) { return opaque(*img, p); }))
                    fail(d, "touches " + PathOf(img->graphic->GetNode(), root));
            } else {
                bool covers = false;
                for (const Rect& g : d.glyphs)
                    for (engine::Vector2 p : Samples(g))
                        covers = covers || opaque(*img, p);
                if (covers)
                    fail(d, "is covered by " + PathOf(img->graphic->GetNode(), root));
            }
        }
    }

    template <class Fail> void JudgeContrast(const DrawnGraphic& d, const Frame& f, Fail& fail) {
        const auto& text = static_cast<const engine::Text&>(*d.graphic);
        struct Px {
            int x, y, change;
        };
        std::vector<Px> changed;
        // A shadowed or outlined label reads against its shadow or outline, which the frame behind
        // keeps.
        const std::vector<uint8_t>& behind = f.behind;
        for (const Rect& q : d.glyphs) {
            int x0 = std::max(0, static_cast<int>(std::floor(q.XMin())));
            int x1 = std::min(f.width - 1, static_cast<int>(std::ceil(q.XMax())));
            int y0 = std::max(0, static_cast<int>(std::floor(q.YMin())));
            int y1 = std::min(f.height - 1, static_cast<int>(std::ceil(q.YMax())));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const uint8_t* a = f.At(f.with, x, y);
                    const uint8_t* b = f.At(behind, x, y);
                    int change = 0;
                    for (int k = 0; k < 3; ++k)
                        change = std::max(change, std::abs(a[k] - b[k]));
                    if (change >= 24)
                        changed.push_back({x, y, change});
                }
        }
        if (changed.size() < 8) {
            fail(d, "draws no visible ink");
            return;
        }
        // The glyphs' cores: the pixels the text changed most show its own colour.
        std::sort(changed.begin(), changed.end(), [](const Px& a, const Px& b) { return a.change > b.change; });
        changed.resize(std::max<size_t>(changed.size() * 3 / 10, 1));
        std::vector<double> glyph;
        for (const Px& p : changed)
            glyph.push_back(contrast::Luminance(f.At(f.with, p.x, p.y)));
        std::nth_element(glyph.begin(), glyph.begin() + static_cast<long>(glyph.size() / 2), glyph.end());
        double textLuminance = glyph[glyph.size() / 2];
        double worst = 1e9;
        for (const Px& p : changed)
            worst = std::min(worst, contrast::Ratio(textLuminance, contrast::Luminance(f.At(behind, p.x, p.y))));
        bool large = text.Layout().fontSize >= 72;
        double needed = large ? 3.0 : 4.5;
        if (worst < needed)
            fail(d, fmt::format("reaches only {:.2f}:1 against what lies behind it ({} text, {:.2f}:1 needed)", worst,
                                large ? "large" : "body", needed));
    }

    OffscreenGL context; // outlives the scene drawn on it
    engine::Runtime rt;
    GameController* gc = nullptr;
    UIFrameWork::UIManager* ui = nullptr;
    int lastLevel = 1;
};

} // namespace layoutaudit

using layoutaudit::LayoutAudit;

TEST_P(LayoutAudit, EveryTextFitsItsPlaceAndReads) {
    std::vector<std::string> failures;
    int windows = 0;
    std::vector<layoutaudit::View> views = Views();
    for (const layoutaudit::View& v : views) {
        layoutaudit::Frame f = DrawView(v);
        if (!ui->IsShowWindow(v.window)) {
            failures.push_back(v.window + " did not open");
            continue;
        }
        ++windows;
        auto found = Judge(v, f);
        failures.insert(failures.end(), found.begin(), found.end());
        if (v.window != "MainWindow" && v.window != "GameWindow")
            ui->HideWindow(v.window);
        rt.RunFor(0.5);
    }
    WriteContactSheet(views);
    std::ostringstream all;
    for (const std::string& line : failures)
        all << "\n  " << line;
    EXPECT_TRUE(failures.empty()) << failures.size() << " layout faults in " << windows << " windows:" << all.str();
}

INSTANTIATE_TEST_SUITE_P(EveryShapeAndLanguage, LayoutAudit, ::testing::ValuesIn(layoutaudit::AuditCases()),
                         [](const ::testing::TestParamInfo<layoutaudit::AuditCase>& info) {
                             return std::string(info.param.shape.name) + "_" + info.param.language.name;
                         });

// The audit's own judgement, on a window made to fail: a text too long for its box, a faint text on
// a pale plate, a text under an icon drawn over it, and a well-behaved one.
class LayoutAuditOfAFaultyWindow : public LayoutAudit {
protected:
    engine::Node* Box(const std::string& name, engine::Node* parent, engine::Vector2 at, engine::Vector2 size) {
        engine::Node* n = engine::Node::CreateWith<engine::RectTransform>(name, parent);
        auto& r = static_cast<engine::RectTransform&>(n->GetTransform());
        r.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        r.SetAnchoredPosition(at);
        r.SetSizeDelta(size);
        return n;
    }
    engine::Text* Label(const std::string& name, engine::Node* parent, engine::Vector2 at, engine::Vector2 size,
                        const std::string& text, engine::Color color) {
        auto* t = Box(name, parent, at, size)->AddComponent<engine::Text>();
        t->text = text;
        t->fontSize = 40;
        t->color = color;
        t->horizontalOverflow = engine::HorizontalWrapMode::Overflow;
        return t;
    }
};

TEST_P(LayoutAuditOfAFaultyWindow, NamesEachFaultWithItsWindowLanguageShapeAndNode) {
    engine::Node* node = engine::Node::CreateWith<engine::RectTransform>("Faulty", ui->windows.Get());
    auto& full = static_cast<engine::RectTransform&>(node->GetTransform());
    full.SetAnchors({0, 0}, {1, 1});
    full.SetSizeDelta({0, 0});
    auto* window = static_cast<StandInPopup*>(node->AttachComponent(std::make_unique<StandInPopup>("Faulty")));
    ui->InitWindow(window);
    engine::Node* plate = Box("Plate", node, {0, 0}, {900, 900});
    plate->AddComponent<engine::Image>()->color = engine::Color{1, 0.97f, 0.9f, 1};
    const engine::Color navy{0.169f, 0.184f, 0.42f, 1};
    Label("Long", plate, {0, 300}, {120, 80}, "Far too long for its box", navy);
    Label("Faint", plate, {0, 150}, {500, 80}, "Faint", engine::Color{0.8f, 0.78f, 0.72f, 1});
    Label("Hidden", plate, {0, 0}, {300, 80}, "Hidden", navy);
    Box("Sticker", plate, {0, 0}, {120, 120})->AddComponent<engine::Image>()->color = navy;
    Label("Fine", plate, {0, -200}, {500, 80}, "Fine", navy);

    layoutaudit::View view{"Faulty", [this] { ui->ShowWindow("Faulty"); }, {}, {}};
    std::vector<std::string> found = Judge(view, DrawView(view));
    auto has = [&](const std::string& start) {
        return std::any_of(found.begin(), found.end(), [&](const std::string& f) { return f.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("Faulty en_US Phone540x960: Plate/Long \"Far too long for its box\" leaves its rectangle: ink"));
    EXPECT_TRUE(has("Faulty en_US Phone540x960: Plate/Faint \"Faint\" reaches only"));
    EXPECT_TRUE(has("Faulty en_US Phone540x960: Plate/Hidden \"Hidden\" is covered by Plate/Sticker"));
    for (const std::string& f : found)
        EXPECT_EQ(f.find("Plate/Fine"), std::string::npos) << f;
    EXPECT_EQ(found.size(), 3u) << ::testing::PrintToString(found);
}

INSTANTIATE_TEST_SUITE_P(OnePhone, LayoutAuditOfAFaultyWindow,
                         ::testing::Values(layoutaudit::AuditCase{{"Phone540x960", 540, 960}, {"en", "en_US"}}),
                         [](const ::testing::TestParamInfo<layoutaudit::AuditCase>& info) {
                             return std::string(info.param.shape.name) + "_" + info.param.language.name;
                         });
