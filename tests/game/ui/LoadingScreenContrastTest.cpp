// The loading screen as a player sees it: the shipped scene drawn on a real GL context (SDL's
// offscreen driver) at several screen shapes and in several languages. Each text is measured from
// the pixels: drawn once with the texts and once without, the glyphs' colour against what lies
// behind them must reach 4.5:1 for body text and 3:1 for large text (the logo).
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/PrefabAsset.h"
#include "engine/io/Resources.h"
#include "engine/render/Screen.h"
#include "engine/ui/Text.h"
#include "game/foundation/Dbg.h"
#include "game/localization/LanguageData.h"
#include "game/localization/LocalizationText.h"
#include "game/platform/PlatformController.h"
#include "game/ui/SceneWindows.h"
#include "game/ui/UIManager.h"
#include "tests/support/Contrast.h"
#include "tests/support/OffscreenGL.h"

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using namespace UIFrameWork;

namespace {

struct Shape {
    const char* name;
    int width, height;
    const char* locale;
    friend void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }
};

class LoadingScreenContrast : public ::testing::TestWithParam<Shape> {
protected:
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's compiler keeps allocations it never frees; they are not this code's leaks.
    __lsan::ScopedDisabler driverAllocations;
#endif
    void SetUp() override {
        const Shape& s = GetParam();
        std::string why;
        ASSERT_TRUE(context.Open(s.width, s.height, why)) << why;

        Dbg::SetDebugLevel(Dbg::DEBUGLEVEL::NOLOG);
        Resources::SetRoot(std::string(TRAYFALL_ASSETS_DIR) + "/Resources");
        PlatformController::LanguageAndCountry = s.locale;
        LanguageData::Reset();
        LanguageData::ApplyTextLanguage();
        Screen::SetSize(s.width, s.height);
        auto scene = Resources::Load<PrefabAsset>("Scenes/Game");
        ASSERT_TRUE(scene);
        scene->Instantiate();
        rt.RunFrames(1);
        UIManager::Instance()->ShowWindow("LoadingWindow");
        rt.RunFor(1.0); // past the opening animation
        // A new device's sign-in waits for the server time under the network-loading window; the
        // measure is of the loading screen's own texts, so that modal goes first.
        UIManager::Instance()->HideWindow("NetLoadingWindow");
        rt.RunFor(1.0);
        loading = UIManager::Instance()->GetWindow<LoadingWindow>("LoadingWindow");
        ASSERT_TRUE(loading);
    }
    void TearDown() override {
        PlatformController::LanguageAndCountry.clear();
        LanguageData::Reset();
    }
    std::vector<uint8_t> Draw() {
        context.renderer->Render(rt, GetParam().width, GetParam().height);
        return context.renderer->ReadPixels(GetParam().width, GetParam().height);
    }

    OffscreenGL context; // outlives the scene drawn on it
    Runtime rt;
    LoadingWindow* loading = nullptr;
};

struct Measured {
    std::string node, text;
    bool large = false;
    int glyphPixels = 0;
    double worst = 0; // the lowest contrast of a glyph pixel against the pixel behind it
};

std::string PathOf(const Node& n, const Node& root) {
    std::string path = n.Name();
    for (const Node* p = n.Parent(); p && p != &root; p = p->Parent())
        path = p->Name() + "/" + path;
    return path;
}

} // namespace

TEST_P(LoadingScreenContrast, EveryTextReadsAgainstWhatLiesBehindIt) {
    const Shape& s = GetParam();
    auto texts = loading->GetNode().GetComponentsInChildren<Text>();
    // The logo's shadow is part of the logo's look, not a text of its own.
    std::erase_if(texts, [](Text* t) { return t->GetNode().Name() == "Shadow"; });
    ASSERT_GE(texts.size(), 4u) << "logo, tagline, percentage and caption";

    std::vector<uint8_t> with = Draw();
    std::vector<Color> colors;
    for (Text* t : loading->GetNode().GetComponentsInChildren<Text>()) {
        colors.push_back(t->color);
        t->color.a = 0;
    }
    std::vector<uint8_t> without = Draw();

    std::vector<Measured> results;
    for (Text* t : texts) {
        Measured m{PathOf(t->GetNode(), loading->GetNode()), t->text};
        // Large text: the logo's size (at least 56 canvas units bold or 72 plain, 18.7 and 24 CSS
        // pixels on a phone whose 360 CSS pixels span the 1080-unit canvas).
        bool bold = t->fontStyle == FontStyle::Bold || t->fontStyle == FontStyle::BoldAndItalic;
        m.large = t->fontSize >= (bold ? 56 : 72);
        auto corners = static_cast<RectTransform&>(t->GetTransform()).GetWorldCorners();
        int x0 = std::max(0, static_cast<int>(std::floor(corners[0].x)));
        int x1 = std::min(s.width - 1, static_cast<int>(std::ceil(corners[2].x)));
        int y0 = std::max(0, static_cast<int>(std::floor(corners[0].y)));
        int y1 = std::min(s.height - 1, static_cast<int>(std::ceil(corners[2].y)));
        // The pixels the text changed, by how much.
        struct Px {
            size_t at;
            int change;
        };
        std::vector<Px> changed;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                size_t at = (static_cast<size_t>(s.height - 1 - y) * s.width + x) * 4;
                int change = 0;
                for (int c = 0; c < 3; ++c)
                    change = std::max(change, std::abs(with[at + c] - without[at + c]));
                if (change >= 24)
                    changed.push_back({at, change});
            }
        ASSERT_GT(changed.size(), 50u) << m.node << " \"" << m.text << "\" draws nothing at " << s.name;
        // The glyphs' cores: the pixels the text changed most, which show its own colour.
        std::sort(changed.begin(), changed.end(), [](Px a, Px b) { return a.change > b.change; });
        changed.resize(std::max<size_t>(changed.size() * 3 / 10, 1));
        std::vector<double> glyph;
        for (const Px& p : changed)
            glyph.push_back(contrast::Luminance(&with[p.at]));
        std::nth_element(glyph.begin(), glyph.begin() + static_cast<long>(glyph.size() / 2), glyph.end());
        double textLuminance = glyph[glyph.size() / 2];
        m.worst = 1e9;
        for (const Px& p : changed)
            m.worst = std::min(m.worst, contrast::Ratio(textLuminance, contrast::Luminance(&without[p.at])));
        m.glyphPixels = static_cast<int>(changed.size());
        results.push_back(m);
    }
    for (const Measured& m : results) {
        double needed = m.large ? 3.0 : 4.5;
        EXPECT_GE(m.worst, needed) << s.name << " " << s.locale << ": " << m.node << " \"" << m.text << "\" "
                                   << (m.large ? "(large)" : "(body)") << " reaches only " << m.worst << ":1";
        std::printf("[contrast] %s %s %-34s %6.2f:1 (%s, %d glyph pixels)\n", s.name, s.locale, m.node.c_str(), m.worst,
                    m.large ? "large" : "body", m.glyphPixels);
    }
    for (size_t i = 0; i < colors.size(); ++i)
        loading->GetNode().GetComponentsInChildren<Text>()[i]->color = colors[i];
}

TEST_P(LoadingScreenContrast, TheTextsAreInThePlayersLanguage) {
    std::vector<std::string> keyed;
    for (auto* l : loading->GetNode().GetComponentsInChildren<LocalizationText>()) {
        ASSERT_TRUE(l->text);
        EXPECT_EQ(l->text->text, LanguageData::GetLocalization(l->Key())) << l->Key();
        keyed.push_back(l->Key());
    }
    EXPECT_EQ(keyed.size(), 2u) << "the tagline and the caption";
}

INSTANTIATE_TEST_SUITE_P(Shapes, LoadingScreenContrast,
                         ::testing::Values(Shape{"Phone540x960", 540, 960, "en_US"},
                                           Shape{"Phone1080x1920", 1080, 1920, "ko_KR"},
                                           Shape{"Landscape1280x720", 1280, 720, "ja_JP"},
                                           Shape{"Tablet1536x2048", 1536, 2048, "ru_RU"},
                                           Shape{"TallPhone720x1600", 720, 1600, "zh_TW"}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });
