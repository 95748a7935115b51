/*
 * Keeps the debug console's state and carries out its buttons, while a GUI pass registered on
 * enable calls OnGUI to draw it. Update sizes the GUI, then feeds the frame-rate counter and the
 * phase timings. InitGUI, ClickFps and Select can replace windowRect and then raise rectChanged_,
 * which TakeRectChange hands to the drawing code once. The log listener lasts from Start to
 * OnDestroy, whereas the GUI pass follows enable and disable.
 */
#include "game/devtools/Cheat.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/gui/Gui.h"
#include "engine/render/Screen.h"
#include "game/foundation/ResourceManager.h"

#include <utility>

namespace {

const std::pair<DisplayWindowType, const char*> panelNames[] = {
    {DisplayWindowType::FPS, "fps"},         {DisplayWindowType::Console, "log"},
    {DisplayWindowType::PlayerData, "data"}, {DisplayWindowType::Memory, "memory"},
    {DisplayWindowType::System, "system"},   {DisplayWindowType::Screen, "screen"},
    {DisplayWindowType::Quality, "quality"}, {DisplayWindowType::Environment, "environment"},
    {DisplayWindowType::Timings, "timings"},
};

} // namespace

// ---- FPS ----

void Cheat::FPS::Calculate(float unscaledDelta) {
    ++frameNumber;
    frameTime += unscaledDelta;
    // Dividing by the measured time keeps the rate right when the last frame overshoots the
    // second: 50 frames adding up to 1.25 s give 40. A single 2 s stall gives 0, as the cast drops
    // the fraction.
    if (frameTime >= 1.0f) {
        fps = static_cast<int>(static_cast<float>(frameNumber) / frameTime);
        frameNumber = 0;
        frameTime = 0;
    }
}

engine::Color Cheat::FPS::ColorFor(int fps, int t) {
    // A rate exactly on a threshold gets the lower colour: for t = 60 the limits are 45, 30 and
    // 15, so 45 is yellow and 15 is black.
    if (fps > 3 * t / 4)
        return engine::Color::White();
    if (fps > 2 * t / 4)
        return {1, 0.92f, 0.016f, 1}; // yellow
    if (fps > t / 4)
        return {1, 0, 0, 1};
    return engine::Color::Black();
}

std::string Cheat::FPS::Label() const {
    return "FPS:" + std::to_string(fps);
}

// ---- lifecycle ----

void Cheat::Start() {
    if (Enable) {
        // The listener holds the records, not the component: the log may call it from another
        // thread while the component goes away.
        std::shared_ptr<CheatLogInfo> records = logInfo;
        logListener_ = engine::Log::AddListener([records](engine::LogChannel channel, const std::string& line) {
            records->AddLogCallback(line, "", channel);
        });
    }
    if (!showAtStart)
        GetNode().SetActive(false);
}

void Cheat::OnEnable() {
    if (!guiPass_)
        guiPass_ = engine::Gui::AddPass([this] { OnGUI(); });
}

void Cheat::Update() {
    if (!Enable)
        return;
    // Sized before the frame's GUI pass, so the GUI rasterises its font once, for this scale.
    PrepareGUI();
    frameRate.Calculate(engine::Time::UnscaledDeltaTime());
    // Read during Update: input and physics are this frame's, the later phases the last frame's.
    frameTimings.Add(engine::Runtime::Current().Timings(), engine::Time::UnscaledDeltaTime());
}

void Cheat::OnDisable() {
    // The pass captures this, so it must not outlive the component; the zeroed handle makes a
    // second call do nothing.
    if (guiPass_)
        engine::Gui::RemovePass(guiPass_);
    guiPass_ = 0;
}

void Cheat::OnDestroy() {
    OnDisable();
    if (logListener_)
        engine::Log::RemoveListener(logListener_);
    logListener_ = 0;
}

// ---- window and panels ----

void Cheat::InitGUI(int width, int height) {
    // With scale 2.5, a width of 1080 gives 2.5 and 540 gives 1.25; at 200 the result, about 0.46,
    // is raised to 0.5.
    guiScale_ = std::max(0.5f, scale * static_cast<float>(width) / ReferenceScreenWidth);
    fullRect = {0, 0, static_cast<float>(width) / guiScale_, static_cast<float>(height) / guiScale_};
    // Dividing by the scale fixes the small window at 250 x 150 pixels: 100 x 60 units at scale
    // 2.5.
    partRect = {0, 0, 250 / guiScale_, 150 / guiScale_};
    windowRect = windowType == DisplayWindowType::FPS ? partRect : fullRect;
    initedWidth_ = width;
    initedHeight_ = height;
    rectChanged_ = true;
    inited = true;
}

void Cheat::PrepareGUI() {
    int width = engine::Screen::Width(), height = engine::Screen::Height();
    if (!inited || width != initedWidth_ || height != initedHeight_)
        InitGUI(width, height);
    engine::Gui::SetScale(guiScale_);
}

void Cheat::ClickFps() {
    if (windowType == DisplayWindowType::FPS) {
        windowType = DisplayWindowType::PlayerData;
        windowRect = fullRect;
    } else {
        windowType = DisplayWindowType::FPS;
        windowRect = partRect;
    }
    rectChanged_ = true;
}

void Cheat::Select(DisplayWindowType type) {
    if (type == DisplayWindowType::FPS) {
        // ClickFps toggles, so calling it in FPS mode would open the player data instead.
        if (windowType != DisplayWindowType::FPS)
            ClickFps();
        return;
    }
    // Only leaving FPS mode resizes the window; switching between panels keeps it where the
    // developer moved it.
    if (windowType == DisplayWindowType::FPS) {
        windowRect = fullRect;
        rectChanged_ = true;
    }
    windowType = type;
}

bool Cheat::TakeRectChange() {
    return std::exchange(rectChanged_, false);
}

std::optional<DisplayWindowType> Cheat::PanelByName(const std::string& name) {
    for (const auto& [type, text] : panelNames)
        if (name == text)
            return type;
    return std::nullopt;
}

const char* Cheat::PanelName(DisplayWindowType type) {
    for (const auto& [t, text] : panelNames)
        if (t == type)
            return text;
    return "";
}

int Cheat::UnloadUnusedAssets() {
    // A use count of 1 means that the cache's own pointer is the last one.
    return static_cast<int>(std::erase_if(ResourceManager::ht, [](const auto& entry) { return entry.second.use_count() <= 1; }));
}
