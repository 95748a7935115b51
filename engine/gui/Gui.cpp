/*
 * Runs Dear ImGui inside the engine's window by handing start, event, draw and stop callbacks to
 * the render hook, with their shared state in one GuiState. Start makes the context and the
 * back-ends but no scaled font; Draw brings font and style to the current scale, runs the
 * registered passes and renders the result. Events feed ImGui as they arrive, and the game can
 * lose one only if the last Draw ran passes. Passes, options and scale live outside the ImGui
 * context, so they can be set before a window opens and outlast it. Nothing here locks, so all of
 * it belongs on one thread.
 */
#include "engine/gui/Gui.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/render/GuiHook.h"
#include "engine/render/Screen.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

struct GuiState {
    bool installed = false;
    GuiOptions options;
    SDL_Window* window = nullptr;
    ImGuiContext* context = nullptr;
    std::vector<std::pair<int, std::function<void()>>> passes;
    int nextId = 1;
    float scale = 1;
    float fontPixels = 0;    // size the atlas was rasterised at; 0: not built
    float styledPoints = 0;  // points per unit the style was scaled for
    bool drewLastFrame = false;
    bool mouseKnown = false; // the pointer's last position from the window's events
    ImVec2 mouse;
    bool startedTextInput = false;
    GuiRendererInfo renderer;
    // Unscaled copy of the style; every rescale starts from it, because ScaleAllSizes multiplies
    // in place and repeated calls would compound.
    ImGuiStyle baseStyle;
    // Kept here because the atlas stores only a pointer to its glyph ranges, which must stay valid
    // until the atlas is built.
    ImVector<ImWchar> latinRanges, cjkRanges;
};

GuiState& S() {
    static GuiState state;
    return state;
}

std::string FindFont(const char* name) {
    std::error_code ec;
    for (const char* dir : {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto"}) {
        fs::path p = fs::path(dir) / name;
        if (fs::is_regular_file(p, ec))
            return p.string();
    }
    return {};
}

// The face of `family` inside a font collection; 0 when it cannot be told.
int FaceIndex(const std::string& path, const char* family) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return 0;
    int found = 0;
    FT_Face probe = nullptr;
    // Index -1 opens no particular face; it only lets FreeType report how many faces the file
    // holds.
    if (FT_New_Face(lib, path.c_str(), -1, &probe) == 0) {
        long count = probe->num_faces;
        FT_Done_Face(probe);
        for (long i = 0; i < count; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(lib, path.c_str(), i, &face) != 0)
                continue;
            bool match = face->family_name && std::string(face->family_name) == family;
            FT_Done_Face(face);
            if (match) {
                found = static_cast<int>(i);
                break;
            }
        }
    }
    FT_Done_FreeType(lib);
    return found;
}

float PixelScale() {
    // The floor keeps the divisions by this value finite, even if the screen reports 0.
    return std::max(0.25f, Screen::PixelScale());
}

// Rasterises the font for the current scale and uploads it; the font files and the CPU copy of
// the atlas are let go afterwards (the CJK collection alone is some 20 MB).
void BuildFont() {
    GuiState& s = S();
    double start = MonotonicSeconds();
    ImGuiIO& io = ImGui::GetIO();
    float pixels = std::clamp(s.options.fontSize * s.scale, 8.0f, 96.0f);
    io.Fonts->Clear();

    if (s.latinRanges.empty()) {
        static const ImWchar latin[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF,
                                        0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF, 0};
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(latin);
        builder.BuildRanges(&s.latinRanges);
    }
    if (s.cjkRanges.empty()) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
        builder.AddText(s.options.glyphs.c_str());
        builder.BuildRanges(&s.cjkRanges);
    }

    std::string latin = FindFont("NotoSans-Regular.ttf");
    std::string cjk = FindFont("NotoSansCJK-Regular.ttc");
    bool any = false;
    if (!latin.empty()) {
        ImFontConfig config;
        config.OversampleH = 1;
        any = io.Fonts->AddFontFromFileTTF(latin.c_str(), pixels, &config, s.latinRanges.Data) != nullptr;
    }
    if (!cjk.empty()) {
        ImFontConfig config;
        // Merging needs a font to merge into, so without the Latin file the CJK font is added as a
        // font of its own.
        config.MergeMode = any;
        config.OversampleH = 1;
        config.FontNo = FaceIndex(cjk, "Noto Sans CJK SC");
        // The trailing "any" keeps a Latin font that did load from being counted as missing when
        // the CJK file fails.
        any = io.Fonts->AddFontFromFileTTF(cjk.c_str(), pixels, &config, s.cjkRanges.Data) != nullptr || any;
    }
    if (!any) {
        Log::Error("Gui::Start(): no Noto font found; the GUI falls back to its built-in Latin font");
        ImFontConfig config;
        config.SizePixels = pixels;
        io.Fonts->AddFontDefault(&config);
    }
    // Destroying first frees the old GL texture; creating then builds the atlas from the fonts
    // added above and uploads it.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    Log::Info(fmt::format("Gui::Start(): font rasterised at {:.0f} px, {} glyphs in a {}x{} atlas, in {:.0f} ms",
                          pixels, io.Fonts->Fonts.empty() ? 0 : io.Fonts->Fonts[0]->Glyphs.Size, io.Fonts->TexWidth,
                          io.Fonts->TexHeight, (MonotonicSeconds() - start) * 1000.0));
    // Must come after the upload, which still needs the font files and the pixels. Glyph metrics
    // stay, so text can still be laid out.
    io.Fonts->ClearInputData();
    io.Fonts->ClearTexData();
    s.fontPixels = pixels;
}

void ApplyScale() {
    GuiState& s = S();
    float wanted = s.options.fontSize * s.scale;
    if (s.fontPixels <= 0 || wanted > s.fontPixels * 1.2f || wanted < s.fontPixels / 1.2f)
        BuildFont();
    float points = s.scale / PixelScale();
    if (points != s.styledPoints) {
        ImGui::GetStyle() = s.baseStyle;
        ImGui::GetStyle().ScaleAllSizes(points);
        s.styledPoints = points;
    }
    // ImGui lays out in window points, so the wanted pixels are divided by the pixel scale, then
    // by the atlas size, to give the stretch.
    ImGui::GetIO().FontGlobalScale = wanted / PixelScale() / s.fontPixels;
}

// Stops text input only if the GUI turned it on, so input that a game field started is left
// running.
void StopOwnTextInput() {
    GuiState& s = S();
    if (s.startedTextInput) {
        SDL_StopTextInput();
        s.startedTextInput = false;
    }
}

std::string GlText(GLenum name) {
    const GLubyte* text = glGetString(name);
    // glGetString may return null, from which a std::string must not be built.
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

void Start(SDL_Window* window, void* glContext) {
    GuiState& s = S();
    IMGUI_CHECKVERSION();
    s.context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing of the GUI is saved beside the program
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 4;
    style.FrameRounding = 3;
    style.WindowBorderSize = 1;
    style.Colors[ImGuiCol_WindowBg].w = 0.92f;
    s.baseStyle = style;
    // Zero in both marks style and font as not done for this context, so the first ApplyScale
    // builds them whatever an earlier window used.
    s.styledPoints = 0;
    s.fontPixels = 0;
    s.window = window;
    ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    s.renderer = {};
    s.renderer.renderer = GlText(GL_RENDERER);
    s.renderer.vendor = GlText(GL_VENDOR);
    s.renderer.version = GlText(GL_VERSION);
    s.renderer.shadingLanguage = GlText(GL_SHADING_LANGUAGE_VERSION);
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        GLint kilobytes = 0;
        glGetIntegerv(0x9047 /* GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, &kilobytes);
        // The driver answers in kilobytes: 8388608 becomes 8192 MB. Without the extension the
        // field keeps its -1.
        s.renderer.videoMemoryMB = kilobytes / 1024;
    }
}

void Stop() {
    GuiState& s = S();
    if (!s.context)
        return;
    // Text input ends while the window is still known, and the back-ends shut down before the
    // context because they keep their data in it. Passes and options are left for the next window.
    StopOwnTextInput();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(s.context);
    s.context = nullptr;
    s.window = nullptr;
    s.drewLastFrame = false;
    s.mouseKnown = false;
    s.fontPixels = 0;
}

bool IsPointerEvent(Uint32 type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEWHEEL ||
           type == SDL_FINGERDOWN || type == SDL_FINGERMOTION;
}

// Returns true when the GUI keeps the event from the game. ImGui is fed first in either case, so
// its picture of buttons and keys stays complete even for events the game also gets.
bool TakeEvent(const SDL_Event& event) {
    GuiState& s = S();
    if (!s.context)
        return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_MOUSEMOTION) {
        s.mouse = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        s.mouseKnown = true;
    } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        s.mouse = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        s.mouseKnown = true;
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) {
        s.mouseKnown = false;
    }
    // The capture flags are refreshed by NewFrame, so after a frame without passes they are stale
    // and must not hold back input.
    if (!s.drewLastFrame)
        return false;
    const ImGuiIO& io = ImGui::GetIO();
    if (IsPointerEvent(event.type))
        return io.WantCaptureMouse;
    if (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT || event.type == SDL_TEXTEDITING)
        return io.WantCaptureKeyboard;
    return false; // releases, focus, quit and the rest always reach the game
}

void IgnoreRecovery(void*, const char*, ...) {}

void Draw(int, int) {
    GuiState& s = S();
    // Text input has to be released here too, since removing the last pass while a field is being
    // edited skips the check at the end of the function.
    if (!s.context || s.passes.empty()) {
        s.drewLastFrame = false;
        StopOwnTextInput();
        return;
    }
    // The back-end makes its GL objects on its first frame (with a stand-in font); the font for
    // the scale replaces that one afterwards.
    ImGui_ImplOpenGL3_NewFrame();
    // Has to run before ImGui::NewFrame, which locks the font atlas and picks up the font and
    // style for the frame.
    ApplyScale();
    ImGui_ImplSDL2_NewFrame();
    // The back-end reads the pointer only from a window that holds the mouse or keyboard focus;
    // drivers that track no focus (offscreen) still report where the pointer went.
    ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsMousePosValid(&io.MousePos) && s.mouseKnown)
        io.MousePos = s.mouse;
    ImGui::NewFrame();
    // A pass may add or remove passes while it draws; one removed this frame is not run.
    auto passes = s.passes;
    for (auto& [id, pass] : passes) {
        if (std::none_of(s.passes.begin(), s.passes.end(), [id = id](const auto& p) { return p.first == id; }))
            continue;
        try {
            pass();
        } catch (const std::exception& e) {
            Log::Error(std::string("Gui::Draw(): a GUI pass failed: ") + e.what());
            // An exception can skip the Pop and End calls of the pass; this unwinds what it left
            // open in the current window. Windows still open are closed by the end-of-frame
            // recovery, without which Render would trip over them.
            ImGui::ErrorCheckEndWindowRecover(IgnoreRecovery);
        }
    }
    ImGui::ErrorCheckEndFrameRecover(IgnoreRecovery);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    s.drewLastFrame = true;

    // The game's own fields stop the platform's text input when they end; a GUI field being
    // edited needs it on.
    if (io.WantTextInput && s.options.textInput) {
        if (!SDL_IsTextInputActive()) {
            SDL_StartTextInput();
            s.startedTextInput = true;
        }
    } else {
        StopOwnTextInput();
    }
}

} // namespace

void Gui::Install(GuiOptions options) {
    GuiState& s = S();
    s.installed = true;
    s.options = std::move(options);
    // The CJK ranges include the characters of options.glyphs, so they must be derived anew at the
    // next font build.
    s.cjkRanges.clear();
    SetGuiBackend({Start, TakeEvent, Draw, Stop});
}

void Gui::Uninstall() {
    GuiState& s = S();
    if (!s.installed)
        return;
    s.installed = false;
    // A running GUI keeps its shutdown so the window can end it.
    SetGuiBackend({nullptr, TakeEvent, Draw, Stop});
}

bool Gui::IsInstalled() {
    return S().installed;
}
bool Gui::IsRunning() {
    return S().context != nullptr;
}

int Gui::AddPass(std::function<void()> draw) {
    GuiState& s = S();
    // Ids count up and are not reused, so removing a stale id cannot hit a newer pass.
    int id = s.nextId++;
    s.passes.emplace_back(id, std::move(draw));
    return id;
}

void Gui::RemovePass(int id) {
    std::erase_if(S().passes, [id](const auto& p) { return p.first == id; });
}

size_t Gui::PassCount() {
    return S().passes.size();
}

void Gui::SetScale(float pixelsPerUnit) {
    // Zero, negative and NaN values are ignored, because ToUnits divides by the scale.
    if (pixelsPerUnit > 0)
        S().scale = pixelsPerUnit;
}

float Gui::Scale() {
    return S().scale;
}

float Gui::ToPoints(float units) {
    // Units become pixels, then points: at scale 3 on a pixel scale of 2, 10 units are 30 pixels
    // or 15 points. ToUnits reverses it.
    return units * S().scale / PixelScale();
}

float Gui::ToUnits(float points) {
    return points * PixelScale() / S().scale;
}

std::optional<GuiDisplay> Gui::Display() {
    GuiState& s = S();
    if (!s.window)
        return std::nullopt;
    GuiDisplay d;
    SDL_GL_GetDrawableSize(s.window, &d.width, &d.height);
    int index = SDL_GetWindowDisplayIndex(s.window);
    SDL_DisplayMode mode{};
    // A negative index means SDL could not tell the display; refresh rate and DPI then keep their
    // 0.
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0)
        d.refreshRate = mode.refresh_rate;
    float ddpi = 0;
    if (index >= 0 && SDL_GetDisplayDPI(index, &ddpi, nullptr, nullptr) == 0)
        d.dpi = ddpi;
    // The desktop full-screen flag contains this bit, so the test holds for both kinds of full
    // screen.
    d.fullScreen = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN) != 0;
    return d;
}

bool Gui::SetFullScreen(bool fullScreen) {
    GuiState& s = S();
    if (!s.window)
        return false;
    if (SDL_SetWindowFullscreen(s.window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Error(std::string("Gui::SetFullScreen(): ") + SDL_GetError());
        return false;
    }
    return true;
}

const GuiRendererInfo& Gui::RendererInfo() {
    return S().renderer;
}

} // namespace engine
