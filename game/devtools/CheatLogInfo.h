// The debug console's capture of the engine log. Every line of the run is counted by its type;
// the newest MaxLogs lines are kept, oldest first, and older ones are dropped (a long developer run
// logs far more than anyone scrolls back through, and the console must not grow without end). A
// message longer than MaxLength bytes is kept cut there, on a character boundary, with "…".
//
// The engine log may be written from other threads (the embedded server's), so every member that
// touches the records takes the lock; the console draws inside Read().
#pragma once

#include "engine/core/Log.h"
#include "engine/core/Math.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct LogData {
    std::string condition;  // the message
    std::string stackTrace; // empty: the engine's log carries none
    engine::LogChannel logType = engine::LogChannel::Info;
    std::string time;       // "HH:mm:ss", local time on the device clock
};

class CheatLogInfo {
public:
    static constexpr size_t MaxLogs = 5000;
    static constexpr size_t MaxLength = 4096;

    // Every type of the engine's log, in the order the console lists them.
    static const std::vector<engine::LogChannel>& LogTypes();
    // "Info", "Error".
    static const char* TypeName(engine::LogChannel type);

    // Appends a record stamped with the current local time and counts it.
    void AddLogCallback(const std::string& condition, const std::string& stackTrace, engine::LogChannel logType);
    // Empties the records and the counts.
    void Clear();

    // Messages of `type` since the start or the last Clear, dropped ones included.
    int Count(engine::LogChannel type) const;
    size_t Size() const;
    // Records dropped by the bound since the start or the last Clear.
    uint64_t Dropped() const;
    // Runs `visit` with the records, oldest first, under the lock.
    void Read(const std::function<void(const std::deque<LogData>&)>& visit) const;

    // The console's choices (main thread only).
    bool showDetail = false;
    std::set<engine::LogChannel> displayLogs; // types shown; none at start
    bool IsShown(engine::LogChannel type) const { return displayLogs.count(type) > 0; }
    void SetShown(engine::LogChannel type, bool shown);

    // How the console writes a record and a type's toggle.
    static std::string Line(const LogData& record);       // time + " [" + condition + "] "
    static std::string DetailLine(const LogData& record); // "stackTrace: [" + stack trace + "] "
    static std::string ToggleLabel(engine::LogChannel type, int count); // "{0}[{1}] "
    static engine::Color ColorOf(engine::LogChannel type);  // white for messages, red for the others

private:
    mutable std::mutex mutex_;
    std::deque<LogData> logDatas_;
    std::map<engine::LogChannel, int> logCountDic_;
    uint64_t dropped_ = 0;
};
