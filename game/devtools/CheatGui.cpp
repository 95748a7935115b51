// The debug console drawn with Dear ImGui: a thin layer over Cheat and its parts, which hold what
// the buttons do and what the panels show.
#include "game/devtools/Cheat.h"

#include "engine/core/Runtime.h"
#include "engine/gui/Gui.h"
#include "game/flow/GameEntry.h"
#include "game/persistence/CheatableAttribute.h"

#include "trayfall/BuildSettings.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cfloat>
#include <vector>

using engine::Gui;

namespace {

// The console's own texts.
namespace Label {
constexpr const char* Title = "DEBUGGER";
constexpr const char* Data = "数据";
constexpr const char* Output = "输出";
constexpr const char* Memory = "内存";
constexpr const char* System = "系统";
constexpr const char* Screen = "屏幕";
constexpr const char* Quality = "画质";
constexpr const char* Environment = "环境";
constexpr const char* Timings = "帧耗时";
constexpr const char* ShowDetail = "是否显示详情";
constexpr const char* Modify = "修改";
constexpr const char* TotalMemory = "总内存：";
constexpr const char* AllocatedMemory = "已占用内存：";
constexpr const char* UnusedMemory = "空闲中内存：";
constexpr const char* ResidentMemory = "常驻内存：";
constexpr const char* PeakResidentMemory = "峰值常驻内存：";
constexpr const char* UnloadAssets = "卸载未使用的资源";
constexpr const char* CollectGarbage = "使用GC垃圾回收";
constexpr const char* OperatingSystem = "操作系统：";
constexpr const char* SystemMemory = "系统内存：";
constexpr const char* Processor = "处理器：";
constexpr const char* ProcessorCount = "处理器数量：";
constexpr const char* GraphicsDevice = "显卡：";
constexpr const char* GraphicsType = "显卡类型：";
constexpr const char* GraphicsMemory = "显存：";
constexpr const char* GraphicsId = "显卡标识：";
constexpr const char* GraphicsVendor = "显卡供应商：";
constexpr const char* GraphicsVendorId = "显卡供应商标识码：";
constexpr const char* DeviceModel = "设备模式：";
constexpr const char* DeviceName = "设备名称：";
constexpr const char* DeviceType = "设备类型：";
constexpr const char* DeviceId = "设备标识：";
constexpr const char* Dpi = "DPI：";
constexpr const char* Resolution = "分辨率：";
constexpr const char* FullScreen = "全屏";
constexpr const char* QualityLevel = "图形质量：";
constexpr const char* Lowest = " [最低]";
constexpr const char* Highest = " [最高]";
constexpr const char* LowerQuality = "降低一级图形质量";
constexpr const char* RaiseQuality = "提升一级图形质量";
constexpr const char* ProductName = "项目名称：";
constexpr const char* Identifier = "项目ID：";
constexpr const char* Version = "项目版本：";
constexpr const char* EngineVersion = "Kivo版本：";
constexpr const char* Company = "公司名称：";
constexpr const char* Quit = "退出程序";

// GuiGlyphs builds its text from this list, so a label added above has to be entered here as well,
// or its characters are not reported to the GUI font.
const char* const all[] = {Data, Output, Memory, System, Screen, Quality, Environment, Timings, ShowDetail, Modify,
                           TotalMemory, AllocatedMemory, UnusedMemory, ResidentMemory, PeakResidentMemory,
                           UnloadAssets, CollectGarbage, OperatingSystem, SystemMemory, Processor, ProcessorCount,
                           GraphicsDevice, GraphicsType, GraphicsMemory, GraphicsId, GraphicsVendor, GraphicsVendorId,
                           DeviceModel, DeviceName, DeviceType, DeviceId, Dpi, Resolution, FullScreen, QualityLevel,
                           Lowest, Highest, LowerQuality, RaiseQuality, ProductName, Identifier, Version,
                           EngineVersion, Company, Quit};
} // namespace Label

constexpr const char* Unknown = "—";
// The renderer has one quality level.
const char* const qualityLevels[] = {"Default"};

ImVec4 ToImGui(engine::Color c) {
    return {c.r, c.g, c.b, c.a};
}

ImVec2 Points(float xUnits, float yUnits) {
    return {Gui::ToPoints(xUnits), Gui::ToPoints(yUnits)};
}

std::string OrUnknown(const std::string& text) {
    return text.empty() ? Unknown : text;
}

// A negative count stands for a value that could not be read and shows as a dash, while zero shows
// as 0MB. Megabytes are decimal and rounded down: 1,999,999 bytes give 1MB.
std::string Megabytes(int64_t bytes) {
    return bytes < 0 ? Unknown : std::to_string(bytes / 1000000) + "MB";
}

// Both texts go in as arguments, not as the format, so a percent sign in a device name or version
// prints as it is.
void Line(const char* label, const std::string& value) {
    ImGui::TextWrapped("%s%s", label, value.c_str());
}

// One button of a row of `count` equal buttons, 30 units high; the open panel's stands out.
bool RowButton(const char* label, int count, bool selected) {
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // `count` is the number of buttons still to place, this one included, because the available
    // width shrinks as the row fills. With 320 free and a spacing of 10, count 3 gives (320 - 20)
    // / 3 = 100; the next button finds 210 free and count 2 gives 100 again; the last takes the
    // remaining 100 with count 1.
    float width = (ImGui::GetContentRegionAvail().x - spacing * static_cast<float>(count - 1)) / static_cast<float>(count);
    if (selected)
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    bool clicked = ImGui::Button(label, ImVec2(width, Gui::ToPoints(30)));
    // Tests the same unchanged flag as the push above, so the style stack stays balanced even when
    // the click goes on to change the open panel.
    if (selected)
        ImGui::PopStyleColor();
    return clicked;
}

bool FpsButton(Cheat& cheat, int count) {
    Cheat::FPS& f = cheat.frameRate;
    f.fpsColor = Cheat::FPS::ColorFor(f.fps, engine::Application::TargetFrameRate());
    ImGui::PushStyleColor(ImGuiCol_Text, ToImGui(f.fpsColor));
    // Dear ImGui takes the widget's identity only from the part from ### on. The visible number
    // can therefore change between press and release without losing the click, and the button
    // keeps its identity in both window modes.
    std::string label = f.Label() + "###fps";
    f.onClick = RowButton(label.c_str(), count, false);
    ImGui::PopStyleColor();
    // The colour is worked out afresh for each draw and only matters between the push and the pop,
    // so the field goes back to white afterwards.
    f.fpsColor = engine::Color::White();
    return f.onClick;
}

void PanelButton(Cheat& cheat, const char* label, DisplayWindowType type, int count) {
    // The highlight is decided before the click is handled, so a newly chosen panel's button
    // stands out from the next frame, although the panel itself is drawn in this one.
    if (RowButton(label, count, cheat.windowType == type))
        cheat.Select(type);
}

void DrawButtons(Cheat& cheat) {
    // The small window holds a single button over its full width. A click here changes windowType
    // at once, but the return leaves the other buttons to the next frame, when the window has its
    // new size.
    if (cheat.windowType == DisplayWindowType::FPS) {
        if (FpsButton(cheat, 1))
            cheat.ClickFps();
        return;
    }
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Three rows of three follow, each counting down 3, 2, 1 for RowButton. A button without
    // SameLine before it starts a new row, so count and SameLine must change together when a panel
    // is added.
    if (FpsButton(cheat, 3))
        cheat.ClickFps();
    ImGui::SameLine(0, spacing);
    PanelButton(cheat, Label::Data, DisplayWindowType::PlayerData, 2);
    ImGui::SameLine(0, spacing);
    PanelButton(cheat, Label::Output, DisplayWindowType::Console, 1);
    PanelButton(cheat, Label::Memory, DisplayWindowType::Memory, 3);
    ImGui::SameLine(0, spacing);
    PanelButton(cheat, Label::System, DisplayWindowType::System, 2);
    ImGui::SameLine(0, spacing);
    PanelButton(cheat, Label::Screen, DisplayWindowType::Screen, 1);
    PanelButton(cheat, Label::Quality, DisplayWindowType::Quality, 3);
    ImGui::SameLine(0, spacing);
    PanelButton(cheat, Label::Environment, DisplayWindowType::Environment, 2);
    ImGui::SameLine(0, spacing);
    PanelButton(cheat, Label::Timings, DisplayWindowType::Timings, 1);
}

void DrawRecord(const LogData& record, bool detail) {
    ImGui::PushStyleColor(ImGuiCol_Text, ToImGui(CheatLogInfo::ColorOf(record.logType)));
    std::string line = CheatLogInfo::Line(record);
    // Passing the text's end spares a search for the terminator, and the unformatted call leaves
    // percent signs in logged lines alone.
    ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
    // A record without a stack trace stays a single line even in detail mode, so no blank line
    // appears under it.
    if (detail && !record.stackTrace.empty()) {
        std::string trace = CheatLogInfo::DetailLine(record);
        ImGui::TextUnformatted(trace.c_str(), trace.c_str() + trace.size());
    }
    ImGui::PopStyleColor();
}

void DrawConsole(Cheat& cheat) {
    CheatLogInfo& log = *cheat.logInfo;
    if (ImGui::Button("Clear"))
        log.Clear();
    ImGui::SameLine();
    ImGui::Checkbox(Label::ShowDetail, &log.showDetail);
    for (engine::LogChannel type : CheatLogInfo::LogTypes()) {
        bool shown = log.IsShown(type);
        // The label carries the record count, which can change from frame to frame; the type name
        // after ### keeps each checkbox's identity fixed and distinct from the others.
        std::string label = CheatLogInfo::ToggleLabel(type, log.Count(type)) + "###" + CheatLogInfo::TypeName(type);
        if (ImGui::Checkbox(label.c_str(), &shown))
            log.SetShown(type, shown);
        // Also runs after the last checkbox, which is why NewLine has to follow the loop: without
        // it the next item would land on the checkbox row.
        ImGui::SameLine();
    }
    ImGui::NewLine();
    if (uint64_t dropped = log.Dropped())
        ImGui::TextDisabled("%llu older lines dropped; the newest %zu are kept",
                            static_cast<unsigned long long>(dropped), CheatLogInfo::MaxLogs);

    ImGui::BeginChild("records", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
    log.Read([&](const std::deque<LogData>& records) {
        // Collects the indices of the records that pass the type filter, because the clipper needs
        // the number of rows up front and has to reach any row directly. If records 0, 2 and 5
        // pass, row 1 is record 2. The indices are only used inside this callback, on the same
        // deque they were taken from.
        std::vector<int> shown;
        shown.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            if (log.IsShown(records[i].logType))
                shown.push_back(static_cast<int>(i));
        // With details on, a record can take several lines, while the clipper works out positions
        // from one common row height. All filtered records are therefore drawn, which costs more
        // with a long log. The return leaves only the callback, so the scrolling below still runs.
        if (log.showDetail) {
            for (int i : shown)
                DrawRecord(records[static_cast<size_t>(i)], true);
            return;
        }
        // One line per record: only the visible ones are laid out.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(shown.size()));
        // Step yields one range of rows at a time and may yield several in a frame, so the drawing
        // must stay inside the loop. The clipper stands in for the skipped rows with empty space,
        // which keeps the scroll bar's length right.
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
                DrawRecord(records[static_cast<size_t>(shown[static_cast<size_t>(row)])], false);
    });
    // Has to come after the records and before EndChild, since it concerns the child window's own
    // scrolling. The maximum was computed from the previous layout, so a view that was at the
    // bottom still counts as such when new lines have just been added.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY())
        ImGui::SetScrollHereY(1.0f); // follow the newest line unless scrolled back
    ImGui::EndChild();
}

void DrawPlayerData(Cheat& cheat) {
    CheatPlayerDataInfo& info = cheat.playerDataInfo;
    // Built on the panel's first show and then kept, so texts typed into the entries survive from
    // frame to frame and across a change of panel.
    if (!info.IsBuilt())
        info.Build();
    ImGui::BeginChild("values", ImVec2(0, 0), true);
    if (info.cheatableDataDic.empty())
        ImGui::TextDisabled("No persisted value is marked for the console.");
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
    // EndTable may only follow a BeginTable that returned true, hence its place inside this block,
    // whereas EndChild is called whatever BeginChild returned.
    if (!info.cheatableDataDic.empty() && ImGui::BeginTable("entries", 4, flags)) {
        ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch, 3);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 2);
        ImGui::TableSetupColumn("edit", ImGuiTableColumnFlags_WidthStretch, 3);
        ImGui::TableSetupColumn("apply", ImGuiTableColumnFlags_WidthFixed);
        const std::string* group = nullptr;
        for (size_t i = 0; i < info.cheatableDataDic.size(); ++i) {
            CheatableData& entry = info.cheatableDataDic[i];
            // A heading row is added wherever the group differs from the previous entry's, so
            // entries of one group must be adjacent: A, A, B gives two headings, but A, B, A would
            // give three. The pointer refers to the entry's own string, so the list must not be
            // changed during the loop.
            if (!group || *group != entry.group) {
                group = &entry.group;
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextDisabled("%s", entry.group.c_str());
            }
            // The input field and the button have the same labels in every row; the index on the
            // ID stack tells them apart. Each PushID needs its PopID at the end of the row.
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(entry.displayName.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::AlignTextToFramePadding();
            std::string current = entry.CurrentText();
            ImGui::TextUnformatted(current.c_str());
            ImGui::TableSetColumnIndex(2);
            // A tiny negative width tells Dear ImGui to stretch the field to the right edge of the
            // cell.
            ImGui::SetNextItemWidth(-FLT_MIN);
            // The flag makes the call return true only when Enter is pressed, not on each
            // keystroke; the text typed so far is kept in entry.content, where ResetValue finds
            // it.
            bool entered = ImGui::InputText("##content", &entry.content, ImGuiInputTextFlags_EnterReturnsTrue);
            // These calls describe the last item submitted, so they must directly follow the
            // field; after the tooltip or the error text they could measure something else. The
            // rectangle is in Dear ImGui's screen coordinates, not in the GUI units windowRect
            // uses.
            ImVec2 fieldMin = ImGui::GetItemRectMin(), fieldSize = ImGui::GetItemRectSize();
            entry.fieldX = fieldMin.x, entry.fieldY = fieldMin.y, entry.fieldWidth = fieldSize.x,
            entry.fieldHeight = fieldSize.y;
            if (entry.IsBool() && ImGui::IsItemHovered())
                ImGui::SetTooltip("\"0\" stores False; any other text stores True");
            // Shows the reason only after an edit was refused; an entry never edited shows
            // nothing. The text wraps under the field in the same cell, so that row grows taller.
            if (entry.edited && !entry.last.accepted) {
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.35f, 0.3f, 1));
                ImGui::TextWrapped("%s", entry.last.message.c_str());
                ImGui::PopStyleColor();
            }
            ImGui::TableSetColumnIndex(3);
            // The button is tested first on purpose of evaluation order: with `entered` first,
            // Enter would short-circuit the test and the button would not be drawn in that frame.
            if (ImGui::Button(Label::Modify) || entered)
                entry.ResetValue();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

void DrawMemory(Cheat& cheat) {
    ImGui::TextUnformatted("Memory Information");
    ImGui::BeginChild("memory", ImVec2(0, 0), true);
    // Queried anew for each draw, unlike the system information, because the figures move while
    // the game runs. The buttons below act after these lines are drawn, so their effect shows in
    // the next frame.
    engine::MemoryInfo memory = engine::MemoryInfo::Query();
    Line(Label::TotalMemory, Megabytes(memory.reserved));
    Line(Label::AllocatedMemory, Megabytes(memory.allocated));
    Line(Label::UnusedMemory, Megabytes(memory.unused));
    Line(Label::ResidentMemory, Megabytes(memory.resident));
    Line(Label::PeakResidentMemory, Megabytes(memory.peakResident));
    if (ImGui::Button(Label::UnloadAssets))
        cheat.memoryStatus = fmt::format("{} cached assets unloaded", Cheat::UnloadUnusedAssets());
    if (ImGui::Button(Label::CollectGarbage))
        cheat.memoryStatus = engine::MemoryInfo::Trim() ? "unused heap memory returned to the system"
                                                        : "no heap memory to return";
    // The message is kept in the component, since a button reports its click for one frame only;
    // it stays until the other button or a further click replaces it.
    if (!cheat.memoryStatus.empty())
        ImGui::TextDisabled("%s", cheat.memoryStatus.c_str());
    ImGui::EndChild();
}

void DrawSystem(Cheat& cheat) {
    ImGui::TextUnformatted("System Information");
    ImGui::BeginChild("system", ImVec2(0, 0), true);
    if (!cheat.systemInfo)
        cheat.systemInfo = engine::SystemInfo::Query();
    const engine::SystemInfo& s = *cheat.systemInfo;
    // Negative numbers mean unknown, as in Megabytes; zero is printed as a real value. The unit is
    // appended directly: 8192 with "MB" gives 8192MB.
    auto count = [](int n, const char* unit) { return n < 0 ? std::string(Unknown) : std::to_string(n) + unit; };
    Line(Label::OperatingSystem, OrUnknown(s.operatingSystem));
    Line(Label::SystemMemory, count(s.systemMemoryMB, "MB"));
    Line(Label::Processor, OrUnknown(s.processorType));
    Line(Label::ProcessorCount, count(s.processorCount, ""));
    Line(Label::GraphicsDevice, OrUnknown(s.graphicsDeviceName));
    Line(Label::GraphicsType, OrUnknown(s.graphicsDeviceType));
    Line(Label::GraphicsMemory, count(s.graphicsMemoryMB, "MB"));
    Line(Label::GraphicsId, OrUnknown(s.graphicsDeviceID));
    Line(Label::GraphicsVendor, OrUnknown(s.graphicsDeviceVendor));
    Line(Label::GraphicsVendorId, OrUnknown(s.graphicsDeviceVendorID));
    Line(Label::DeviceModel, OrUnknown(s.deviceModel));
    Line(Label::DeviceName, OrUnknown(s.deviceName));
    Line(Label::DeviceType, OrUnknown(s.deviceType));
    Line(Label::DeviceId, OrUnknown(s.deviceUniqueIdentifier));
    ImGui::EndChild();
}

void DrawScreen() {
    ImGui::TextUnformatted("Screen Information");
    ImGui::BeginChild("screen", ImVec2(0, 0), true);
    // Read on each draw, so the resolution follows a resized window and the button below flips the
    // mode that is in force now. Without a display there is nothing to dereference, hence the
    // early branch.
    std::optional<engine::GuiDisplay> display = Gui::Display();
    if (!display) {
        ImGui::TextDisabled("No window.");
    } else {
        Line(Label::Dpi, display->dpi > 0 ? fmt::format("{:.0f}", display->dpi) : std::string(Unknown));
        std::string resolution = fmt::format("{} x {}", display->width, display->height);
        // The rate is left out when it is not positive: 1920 x 1080 at 60 reads "1920 x 1080 @
        // 60Hz", and with a rate of 0 just "1920 x 1080".
        if (display->refreshRate > 0)
            resolution += fmt::format(" @ {}Hz", display->refreshRate);
        Line(Label::Resolution, resolution);
        if (ImGui::Button(Label::FullScreen))
            Gui::SetFullScreen(!display->fullScreen);
    }
    ImGui::EndChild();
}

void DrawQuality() {
    ImGui::TextUnformatted("Quality Information");
    ImGui::BeginChild("quality", ImVec2(0, 0), true);
    const int level = 0;
    const int last = static_cast<int>(std::size(qualityLevels)) - 1;
    // With a single entry `last` is 0 too, so the lowest mark wins and both buttons below are
    // disabled. `mark` must be a std::string for the concatenation with the level's name in the
    // next line to compile.
    std::string mark = level == 0 ? Label::Lowest : level == last ? Label::Highest : "";
    Line(Label::QualityLevel, qualityLevels[level] + mark);
    ImGui::BeginDisabled(level == 0);
    ImGui::Button(Label::LowerQuality);
    ImGui::EndDisabled();
    ImGui::BeginDisabled(level == last);
    ImGui::Button(Label::RaiseQuality);
    ImGui::EndDisabled();
    ImGui::TextDisabled("The renderer has one quality level.");
    ImGui::EndChild();
}

void DrawEnvironment() {
    ImGui::TextUnformatted("Environment Information");
    ImGui::BeginChild("environment", ImVec2(0, 0), true);
    const std::string& recorded = GameEntry::buildInfo.GameVersion;
    Line(Label::ProductName, "Trayfall");
    Line(Label::Identifier, "trayfall");
    // A version recorded in the build information wins; the compiled-in one fills the gap when
    // that string is empty.
    Line(Label::Version, recorded.empty() ? buildsettings::GameVersion : recorded);
    Line(Label::EngineVersion, fmt::format("{} (Dear ImGui {})", buildsettings::GameVersion, ImGui::GetVersion()));
    Line(Label::Company, Unknown);
    if (ImGui::Button(Label::Quit))
        engine::Runtime::Current().RequestQuit();
    ImGui::EndChild();
}

void DrawTimings(Cheat& cheat) {
    ImGui::TextUnformatted("Frame Timings");
    ImGui::TextDisabled("milliseconds; mean and slowest of the last second (%d frames)",
                        cheat.frameTimings.FramesMeasured());
    ImGui::BeginChild("timings", ImVec2(0, 0), true);
    if (ImGui::BeginTable("phases", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame)) {
        for (const char* heading : {"phase", "last", "mean", "slowest"})
            ImGui::TableSetupColumn(heading);
        ImGui::TableHeadersRow();
        // Runs over the enum up to PhaseCount, so a phase added there, with its name and its value
        // in CheatFrameTimings, gets a row without a change here.
        for (int p = 0; p < CheatFrameTimings::PhaseCount; ++p) {
            auto phase = static_cast<CheatFrameTimings::Phase>(p);
            CheatFrameTimings::Stat stat = cheat.frameTimings.Get(phase);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(CheatFrameTimings::PhaseName(phase));
            ImGui::TableSetColumnIndex(1);
            ImGui::Text("%.3f", stat.last);
            ImGui::TableSetColumnIndex(2);
            ImGui::Text("%.3f", stat.mean);
            ImGui::TableSetColumnIndex(3);
            ImGui::Text("%.3f", stat.max);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

void DrawConsoleWindow(Cheat& cheat) {
    // Comes before the switch because a click can change windowType: the switch then already draws
    // the newly chosen panel in this frame, while the window takes its new rectangle in the next
    // one.
    DrawButtons(cheat);
    switch (cheat.windowType) {
    case DisplayWindowType::FPS:
        break;
    case DisplayWindowType::Console:
        DrawConsole(cheat);
        break;
    case DisplayWindowType::PlayerData:
        DrawPlayerData(cheat);
        break;
    case DisplayWindowType::Memory:
        DrawMemory(cheat);
        break;
    case DisplayWindowType::System:
        DrawSystem(cheat);
        break;
    case DisplayWindowType::Screen:
        DrawScreen();
        break;
    case DisplayWindowType::Quality:
        DrawQuality();
        break;
    case DisplayWindowType::Environment:
        DrawEnvironment();
        break;
    case DisplayWindowType::Timings:
        DrawTimings(cheat);
        break;
    }
}

} // namespace

void Cheat::OnGUI() {
    if (!Enable)
        return;
    // Must precede TakeRectChange: if the screen size changed since Update, InitGUI replaces
    // windowRect and raises the flag, and this pass then already places the window correctly.
    PrepareGUI();
    // Always forces the rectangle for the one frame after a mode or screen change. In other frames
    // Once has no further effect, as the window was already placed, so the developer's dragging
    // and resizing hold.
    ImGuiCond placement = TakeRectChange() ? ImGuiCond_Always : ImGuiCond_Once;
    ImGui::SetNextWindowPos(Points(windowRect.x, windowRect.y), placement);
    ImGui::SetNextWindowSize(Points(windowRect.width, windowRect.height), placement);
    bool open = ImGui::Begin(Label::Title, nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    // The rectangle as the developer left it (moved or resized); a button below may replace it.
    ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    windowRect = {Gui::ToUnits(pos.x), Gui::ToUnits(pos.y), Gui::ToUnits(size.x), Gui::ToUnits(size.y)};
    if (open)
        DrawConsoleWindow(*this);
    // End has to be called even when Begin returned false, so it stays outside the test.
    ImGui::End();
}

std::string Cheat::GuiGlyphs() {
    std::string glyphs;
    for (const char* label : Label::all)
        glyphs += label;
    // The display names of marked classes and their properties are not in Label::all; they come
    // from the registered classes, so their characters are added here. Characters may occur
    // repeatedly in the result.
    for (const CheatableClass& marked : Cheatable::Classes()) {
        glyphs += marked.attribute.displayName;
        for (const CheatableProperty& property : marked.properties)
            glyphs += property.attribute.displayName;
    }
    return glyphs;
}
