// The immediate-mode GUI of the developer tools: Dear ImGui on the window's SDL2 events and its
// OpenGL 3.3 context, drawn last in the frame, after the UI canvases (the renderer calls it through
// the GuiHook seam).
//
// Nothing of it exists in a normal run: Install() hooks it into the window, which starts it when it
// opens and ends it when it closes. Passes are per-frame callbacks that issue ImGui calls; a frame
// without passes costs nothing and the GUI takes no input from the game then. When a pass draws,
// the GUI keeps the pointer and keys that land on its windows; button releases always reach the
// game too, so a press the game saw never stays held.
//
// Sizes are in GUI units: SetScale sets how many screen pixels one unit covers, and the font is
// rasterised for that scale (again when it changes by more than a fifth). The font is Noto Sans
// with Noto Sans CJK merged in, for Latin, common simplified Chinese and the extra glyphs asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {

struct GuiOptions {
    float fontSize = 14;  // in GUI units
    std::string glyphs;   // UTF-8 text whose characters the font must hold beyond the common ones
    bool textInput = true; // text fields may ask the platform for typed text
};

// The window as the GUI sees it.
struct GuiDisplay {
    int width = 0, height = 0; // drawable pixels
    int refreshRate = 0;       // Hz of the display mode; 0 when unknown
    float dpi = 0;             // diagonal DPI of the window's display; 0 when unknown
    bool fullScreen = false;
};

// The GL context's own description, read once when the GUI starts.
struct GuiRendererInfo {
    std::string renderer, vendor, version, shadingLanguage;
    int videoMemoryMB = -1; // -1 when the driver does not tell
};

class Gui {
public:
    // Hooks the GUI into the window (takes effect when a window opens). Replaces earlier options.
    static void Install(GuiOptions options = {});
    // Unhooks it; a running GUI ends with its window.
    static void Uninstall();
    static bool IsInstalled();
    // True while a window holds a GUI context.
    static bool IsRunning();

    // A drawing callback run every frame, in the order added. Returns its id.
    static int AddPass(std::function<void()> draw);
    static void RemovePass(int id);
    static size_t PassCount();

    // Screen pixels per GUI unit (1 until set).
    static void SetScale(float pixelsPerUnit);
    static float Scale();
    // GUI units as ImGui coordinates (window points) and back.
    static float ToPoints(float units);
    static float ToUnits(float points);

    // None while no window holds the GUI.
    static std::optional<GuiDisplay> Display();
    // Switches the window to desktop full screen or back; false when there is no window or the
    // platform refused.
    static bool SetFullScreen(bool fullScreen);
    // Empty fields while the GUI has not started.
    static const GuiRendererInfo& RendererInfo();
};

} // namespace engine
