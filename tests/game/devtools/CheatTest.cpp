/*
 * Checks the developer console without a real window: frame rate, window sizing, log collection,
 * panel names, glyphs and phase timings. The calculators, Cheat::FPS and CheatFrameTimings, are
 * fed hand-made frame lengths and need no Runtime. Tests of the component create a Runtime first,
 * then the node with its Cheat, and drive it through InitGUI, clicks or RunFrames. Screen size,
 * GUI and GUI scale are global, so the CheatTest fixture sets the size before a test and removes
 * the GUI and its scale afterwards.
 */
#include "game/devtools/Cheat.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/gui/Gui.h"
#include "engine/render/Screen.h"
#include "game/devtools/DebugConsole.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using engine::Color;
using engine::Rect;
using engine::Runtime;

namespace {

const Color yellow{1, 0.92f, 0.016f, 1};
const Color red{1, 0, 0, 1};

struct FpsColor {
    const char* name;
    int fps;
    int target;
    Color color;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of the struct's raw bytes.
    friend void PrintTo(const FpsColor& c, std::ostream* os) { *os << c.name; }
};

class FpsColorTest : public ::testing::TestWithParam<FpsColor> {};

// The limits are quarters of the target, and a value exactly on a limit falls into the lower band:
// with a target of 60, 46 is white but 45 is yellow, 31 is yellow but 30 is red, 16 is red but 15
// is black.
const FpsColor fpsColors[] = {
    {"white_above_three_quarters", 46, 60, Color::White()},
    {"yellow_at_three_quarters", 45, 60, yellow},
    {"yellow_above_half", 31, 60, yellow},
    {"red_at_half", 30, 60, red},
    {"red_above_a_quarter", 16, 60, red},
    {"black_at_a_quarter", 15, 60, Color::Black()},
    {"black_at_zero", 0, 60, Color::Black()},
    {"integer_quarters_of_30", 23, 30, Color::White()}, // 3 * 30 / 4 is 22
};

class CheatTest : public ::testing::Test {
protected:
    // 540 is half the reference width of 1080, so a console sized for this screen gets the scale
    // 2.5 * 540 / 1080 = 1.25.
    void SetUp() override { engine::Screen::SetSize(540, 960); }
    void TearDown() override {
        engine::Gui::Uninstall();
        engine::Gui::SetScale(1);
    }
    LogCapture log; // keeps the test output clean
};

} // namespace

TEST_P(FpsColorTest, FollowsTheTargetFrameRate) {
    EXPECT_EQ(Cheat::FPS::ColorFor(GetParam().fps, GetParam().target), GetParam().color);
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cheat, FpsColorTest, ::testing::ValuesIn(fpsColors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheatFps, CountsTheFramesOfEachSecondOfRealTime) {
    Cheat::FPS fps;
    for (int i = 0; i < 59; ++i)
        fps.Calculate(1.0f / 60);
    // 59 frames of 1/60 s make about 0.983 s, so the second is not over and no rate has been
    // published yet.
    EXPECT_EQ(fps.fps, 0);
    EXPECT_EQ(fps.frameNumber, 59);
    // The extra 0.1 ms carries the sum past one second whatever the rounding of sixty float
    // additions; 60 / 1.0001 is 59.99, which is cut to 59.
    fps.Calculate(1.0f / 60 + 1e-4f);
    EXPECT_EQ(fps.fps, 59); // 60 frames in a little over a second, cut to an integer
    EXPECT_EQ(fps.frameNumber, 0);
    EXPECT_EQ(fps.frameTime, 0);
    EXPECT_EQ(fps.Label(), "FPS:59");
    // Slow frames: four of a third of a second.
    for (int i = 0; i < 4; ++i)
        fps.Calculate(1.0f / 3);
    // Three such frames fill one second and four fill 1.333 s; 3 / 1 and 4 / 1.333 both give 3, so
    // the result does not depend on which frame closes the second.
    EXPECT_EQ(fps.fps, 3);
}

TEST_F(CheatTest, TheWindowIsSizedForTheScreenAndTheFpsButtonSwitchesItsSize) {
    Runtime rt;
    Cheat* cheat = engine::Node::Create("Cheat")->AddComponent<Cheat>();
    // On the phone's reference width the scale is the given 2.5.
    cheat->InitGUI(1080, 1920);
    EXPECT_FLOAT_EQ(cheat->GuiScale(), 2.5f);
    // Rectangles are in GUI units, pixels divided by the scale: 1080 / 2.5 = 432 and 1920 / 2.5 =
    // 768.
    EXPECT_EQ(cheat->fullRect, (Rect{0, 0, 432, 768}));
    EXPECT_EQ(cheat->partRect, (Rect{0, 0, 100, 60}));
    EXPECT_EQ(cheat->windowRect, cheat->partRect);
    // TakeRectChange() hands out a change once and clears it, so the second call returns false.
    EXPECT_TRUE(cheat->TakeRectChange());
    EXPECT_FALSE(cheat->TakeRectChange());

    // Half as wide, half the scale: the small window keeps its size in pixels.
    cheat->InitGUI(540, 960);
    EXPECT_FLOAT_EQ(cheat->GuiScale(), 1.25f);
    // 200 x 120 units at scale 1.25 are 250 x 150 pixels, the same as 100 x 60 units at 2.5.
    EXPECT_EQ(cheat->partRect, (Rect{0, 0, 200, 120}));
    EXPECT_EQ(cheat->fullRect, (Rect{0, 0, 432, 768}));

    cheat->ClickFps();
    EXPECT_EQ(cheat->windowType, DisplayWindowType::PlayerData);
    EXPECT_EQ(cheat->windowRect, cheat->fullRect);
    EXPECT_TRUE(cheat->TakeRectChange());
    cheat->Select(DisplayWindowType::Console);
    EXPECT_EQ(cheat->windowType, DisplayWindowType::Console);
    EXPECT_FALSE(cheat->TakeRectChange()); // already full screen
    cheat->ClickFps();
    EXPECT_EQ(cheat->windowType, DisplayWindowType::FPS);
    EXPECT_EQ(cheat->windowRect, cheat->partRect);
    cheat->Select(DisplayWindowType::Memory);
    EXPECT_EQ(cheat->windowType, DisplayWindowType::Memory);
    EXPECT_EQ(cheat->windowRect, cheat->fullRect);
    cheat->Select(DisplayWindowType::FPS);
    EXPECT_EQ(cheat->windowRect, cheat->partRect);
}

TEST_F(CheatTest, AnOpenPanelIsFullScreenFromTheStart) {
    Runtime rt;
    Cheat* cheat = engine::Node::Create("Cheat")->AddComponent<Cheat>();
    // The panel must be chosen before InitGUI(), which picks the small or the full rectangle by
    // windowType.
    cheat->windowType = DisplayWindowType::Timings;
    cheat->InitGUI(540, 960);
    EXPECT_EQ(cheat->windowRect, cheat->fullRect);
}

TEST_F(CheatTest, HiddenAtStartItOnlyCollectsTheLog) {
    Runtime rt;
    engine::Node* node = engine::Node::Create("Cheat");
    Cheat* cheat = node->AddComponent<Cheat>();
    // Read after AddComponent, so the console's own pass is already in this number and hiding it
    // must take one away.
    size_t passes = engine::Gui::PassCount();
    rt.RunFrames(1);
    EXPECT_FALSE(node->ActiveSelf());
    EXPECT_EQ(engine::Gui::PassCount(), passes - 1); // no GUI pass while hidden
    engine::Log::Info("while hidden");
    engine::Log::Error("an error while hidden");
    rt.RunFrames(30);
    // The hidden node's frame counter stands still through all these frames, while its log records
    // still grow.
    EXPECT_EQ(cheat->frameRate.frameNumber, 0);
    EXPECT_EQ(cheat->logInfo->Count(engine::LogChannel::Info), 1);
    EXPECT_EQ(cheat->logInfo->Count(engine::LogChannel::Error), 1);

    // Once destroyed it hears nothing more.
    std::shared_ptr<CheatLogInfo> records = cheat->logInfo;
    // The shared pointer keeps the records readable after the component is gone. A listener left
    // behind would raise the count to 2.
    rt.DestroyImmediate(node);
    engine::Log::Info("after");
    EXPECT_EQ(records->Count(engine::LogChannel::Info), 1);
}

TEST_F(CheatTest, ADevelopersRunShowsItAndTheKeyHidesAndShowsIt) {
    Runtime rt;
    // Read before Start(), so a visible console adds one pass to this number.
    size_t passes = engine::Gui::PassCount();
    Cheat* cheat = DebugConsole::Start(DisplayWindowType::Console);
    EXPECT_TRUE(engine::Gui::IsInstalled());
    rt.RunFrames(3);
    engine::Node& node = cheat->GetNode();
    EXPECT_TRUE(node.ActiveSelf());
    EXPECT_EQ(engine::Gui::PassCount(), passes + 1);
    EXPECT_EQ(cheat->frameRate.frameNumber, 3);
    EXPECT_EQ(cheat->windowType, DisplayWindowType::Console);
    EXPECT_EQ(cheat->windowRect, cheat->fullRect); // sized for the screen before the first GUI pass
    EXPECT_FLOAT_EQ(engine::Gui::Scale(), 1.25f);

    rt.InjectKey(DebugConsole::ToggleKey);
    rt.RunFrames(1);
    EXPECT_FALSE(node.ActiveSelf());
    EXPECT_EQ(engine::Gui::PassCount(), passes);
    rt.RunFrames(5);
    // Still 3: neither the frame that handled the key nor the five after it were counted.
    EXPECT_EQ(cheat->frameRate.frameNumber, 3);

    rt.InjectKey(DebugConsole::ToggleKey);
    rt.RunFrames(1);
    EXPECT_TRUE(node.ActiveSelf());
    EXPECT_EQ(engine::Gui::PassCount(), passes + 1);
}

TEST(CheatPanels, HaveTheNamesADeveloperTypes) {
    // The loop relies on the panels being numbered from 0 without gaps and on Timings being the
    // last one; a panel added after it would go unchecked.
    for (int t = 0; t <= static_cast<int>(DisplayWindowType::Timings); ++t) {
        auto type = static_cast<DisplayWindowType>(t);
        EXPECT_EQ(Cheat::PanelByName(Cheat::PanelName(type)), type) << Cheat::PanelName(type);
    }
    // "log" and "data" are further names for panels, beside those PanelName() returns. Matching is
    // case-sensitive, so "Log" finds nothing.
    EXPECT_EQ(Cheat::PanelByName("log"), DisplayWindowType::Console);
    EXPECT_EQ(Cheat::PanelByName("data"), DisplayWindowType::PlayerData);
    EXPECT_FALSE(Cheat::PanelByName("Log"));
    EXPECT_FALSE(Cheat::PanelByName(""));
}

TEST(CheatGlyphs, HoldEveryLabelAndEveryMarkedName) {
    std::string glyphs = Cheat::GuiGlyphs();
    // find() needs each text as one unbroken run, so a set of single characters would not pass.
    for (const char* text : {"输出", "是否显示详情", "显卡供应商标识码：", "玩家数据", "收集物品震动间隔", " [最高]"})
        EXPECT_NE(glyphs.find(text), std::string::npos) << text;
}

TEST(CheatFrameTimings, SumUpEachSecondOfFrames) {
    CheatFrameTimings timings;
    engine::FrameTimings frame;
    frame.physics = 2000; // microseconds
    frame.lateUpdate = 500;
    frame.total = 10000;
    for (int i = 0; i < 30; ++i) {
        // Frame 10 is the one slow frame; it shows up in both the maximum and the mean.
        frame.render = i == 10 ? 9000 : 3000;
        timings.Add(frame, 1.0f / 60);
    }
    // Before a full second: what was seen so far.
    EXPECT_EQ(timings.FramesMeasured(), 30);
    EXPECT_DOUBLE_EQ(timings.Get(CheatFrameTimings::Render).max, 9);
    // (29 * 3 + 9) / 30 = 3.2 ms; Add() takes microseconds and Get() returns milliseconds.
    EXPECT_DOUBLE_EQ(timings.Get(CheatFrameTimings::Render).mean, 3.2);

    // The render time is still the 3000 left by the first loop. The last frame is 1 ms longer, so
    // that rounding cannot keep the second from closing.
    for (int i = 30; i < 60; ++i)
        timings.Add(frame, i == 59 ? 1.0f / 60 + 1e-3f : 1.0f / 60);
    EXPECT_EQ(timings.FramesMeasured(), 60);
    CheatFrameTimings::Stat render = timings.Get(CheatFrameTimings::Render);
    EXPECT_DOUBLE_EQ(render.last, 3);
    // (59 * 3 + 9) / 60 = 3.1 ms.
    EXPECT_DOUBLE_EQ(render.mean, 3.1);
    EXPECT_DOUBLE_EQ(render.max, 9);
    EXPECT_DOUBLE_EQ(timings.Get(CheatFrameTimings::Physics).mean, 2);
    EXPECT_DOUBLE_EQ(timings.Get(CheatFrameTimings::LateUpdate).mean, 0.5);
    EXPECT_DOUBLE_EQ(timings.Get(CheatFrameTimings::Input).max, 0);
    EXPECT_STREQ(CheatFrameTimings::PhaseName(CheatFrameTimings::LateUpdate), "late update");

    // The next second starts afresh: the slow frame is forgotten.
    for (int i = 0; i < 61; ++i)
        timings.Add(frame, 1.0f / 60);
    // 61 frames rather than 60, so the sum of the rounded 1/60 s steps surely passes a full second
    // and replaces the old maximum of 9.
    EXPECT_DOUBLE_EQ(timings.Get(CheatFrameTimings::Render).max, 3);
}

TEST(CheatFrameTimings, TheRuntimeMeasuresEveryPhaseTheConsoleShows) {
    Runtime rt;
    class SlowLateUpdate : public engine::Component {
    public:
        void LateUpdate() override {
            // volatile stops the compiler from dropping the loop, so the phase takes measurable
            // time.
            volatile double x = 0;
            for (int i = 0; i < 200000; ++i)
                x = x + i;
        }
    };
    engine::Node::Create("Slow")->AddComponent<SlowLateUpdate>();
    rt.RunFrames(1);
    const engine::FrameTimings& t = rt.Timings();
    EXPECT_GT(t.lateUpdate, 0);
    // The total may also cover work between the phases, so it can exceed their sum but must not
    // fall below it.
    EXPECT_GE(t.total, t.events + t.physics + t.update + t.routines + t.animate + t.lateUpdate + t.render);
}
