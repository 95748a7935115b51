// The debug console: a small GUI window titled "DEBUGGER" with the frame rate that, expanded to
// the full screen, shows panels for the captured log, the persisted player values (editable),
// memory, system, screen, quality and environment information, and the per-phase frame timings.
//
// When it starts it hides its own node, unless a developer's run asked for it (showAtStart); hidden
// it neither counts frames nor draws, but it keeps collecting the log. The game never shows it: a
// developer's run creates it through DebugConsole, which also toggles it with a key.
//
// What the buttons do and what the panels hold lives here and in the parts it holds (testable
// without a GL context); CheatGui.cpp draws it with Dear ImGui.
#pragma once

#include "engine/core/Math.h"
#include "engine/gui/SystemInfo.h"
#include "engine/render/Rect.h"
#include "game/devtools/CheatFrameTimings.h"
#include "game/devtools/CheatLogInfo.h"
#include "game/devtools/CheatPlayerDataInfo.h"
#include "game/foundation/Singletons.h"

#include <memory>
#include <optional>
#include <string>

enum class DisplayWindowType { FPS = 0, Console = 1, PlayerData = 2, Memory = 3, System = 4, Screen = 5, Quality = 6,
                               Environment = 7, Timings = 8 };

class Cheat : public SingletonComponent<Cheat> {
public:
    // The frame-rate counter of the small window.
    class FPS {
    public:
        int fps = 0;
        engine::Color fpsColor = engine::Color::White();
        int frameNumber = 0;
        float frameTime = 0; // seconds
        bool onClick = false;

        // Counts one frame of `unscaledDelta` seconds; each full second sets fps and starts again.
        void Calculate(float unscaledDelta);
        // The button's text colour for `fps` at the target frame rate t: white above 3t/4, yellow
        // above 2t/4, red above t/4, else black (integer arithmetic).
        static engine::Color ColorFor(int fps, int targetFrameRate);
        std::string Label() const; // "FPS:" + fps
    };

    // The screen width `scale` is meant for (the phone's 1080 pixels); InitGUI scales it to the
    // screen's, so the console covers the same share of a desktop window.
    static constexpr float ReferenceScreenWidth = 1080;

    bool Enable = true;
    DisplayWindowType windowType = DisplayWindowType::FPS;
    engine::Rect windowRect{0, 0, 100, 60}; // GUI units, from the top-left corner
    bool inited = false;
    engine::Rect fullRect, partRect;
    float scale = 2.5f; // pixels per GUI unit at the reference width
    bool showAtStart = false; // a developer's run shows it from the first frame

    FPS frameRate;
    std::shared_ptr<CheatLogInfo> logInfo = std::make_shared<CheatLogInfo>();
    CheatPlayerDataInfo playerDataInfo;
    CheatFrameTimings frameTimings;
    std::optional<engine::SystemInfo> systemInfo; // read when the system panel first shows
    std::string memoryStatus;                      // what the memory panel's last button did

    void Start() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Sizes the two rectangles for a screen of `width` x `height` pixels and places the window for
    // the current panel (the small one in FPS mode, else the full screen).
    void InitGUI(int width, int height);
    // InitGUI when not done yet or the screen changed size, then the GUI scale for this frame.
    void PrepareGUI();
    // Pixels per GUI unit after InitGUI.
    float GuiScale() const { return guiScale_; }

    // The FPS button: in FPS mode it opens the player data full screen, otherwise it goes back to
    // the small frame-rate window.
    void ClickFps();
    // A panel button: that panel, full screen.
    void Select(DisplayWindowType type);
    // The GUI should place the window at windowRect this frame (the mode changed).
    bool TakeRectChange();

    // The name a developer gives a panel ("fps", "log", "data", "memory", "system", "screen",
    // "quality", "environment", "timings") and back.
    static std::optional<DisplayWindowType> PanelByName(const std::string& name);
    static const char* PanelName(DisplayWindowType type);

    // Draws the console (one GUI pass).
    void OnGUI();
    // Every character the console's own labels use, for the GUI font.
    static std::string GuiGlyphs();

    // The memory panel's first button: drops cached assets nothing else holds; how many.
    static int UnloadUnusedAssets();

private:
    int logListener_ = 0;
    int guiPass_ = 0;
    float guiScale_ = 1;
    int initedWidth_ = 0, initedHeight_ = 0;
    bool rectChanged_ = true;
};
