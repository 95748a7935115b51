/*
 * Captures log records in a bounded queue and keeps a running count for each type. AddLogCallback
 * shortens the texts and stamps the time before it takes the lock, then evicts, appends and counts
 * as one step, so readers find the queue and both counters in agreement. The text helpers are
 * static and work on a record passed in, so they can be called from inside a Read visitor.
 */
#include "game/devtools/CheatLogInfo.h"

#include "engine/core/Clock.h"

#include <fmt/format.h>

namespace {

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence, marked with "…".
std::string Cut(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text;
    const std::string mark = "\xE2\x80\xA6"; // …
    // The mark takes 3 bytes, so with a limit of 4096 the search starts at 4093 and the result
    // never exceeds 4096. The limit must be at least 3, or this subtraction wraps around.
    size_t end = limit - mark.size();
    // text[end] is the first byte left out. While it is a continuation byte (binary 10xxxxxx) the
    // cut would fall inside a character, so the cut moves back to that character's lead byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + mark;
}

} // namespace

const std::vector<engine::LogChannel>& CheatLogInfo::LogTypes() {
    static const std::vector<engine::LogChannel> types = {engine::LogChannel::Info, engine::LogChannel::Error};
    return types;
}

const char* CheatLogInfo::TypeName(engine::LogChannel type) {
    return type == engine::LogChannel::Error ? "Error" : "Info";
}

void CheatLogInfo::AddLogCallback(const std::string& condition, const std::string& stackTrace,
                                  engine::LogChannel logType) {
    engine::LocalDateTime now = engine::Clock::LocalNow();
    LogData record{Cut(condition, MaxLength), Cut(stackTrace, MaxLength), logType,
                   fmt::format("{:02}:{:02}:{:02}", now.hour, now.minute, now.second)};
    std::lock_guard lock(mutex_);
    if (logDatas_.size() >= MaxLogs) {
        logDatas_.pop_front();
        ++dropped_;
    }
    logDatas_.push_back(std::move(record));
    // A type's first record creates its entry at zero. Eviction does not lower the count, so Count
    // can exceed what the queue still holds.
    ++logCountDic_[logType];
}

void CheatLogInfo::Clear() {
    std::lock_guard lock(mutex_);
    logDatas_.clear();
    logCountDic_.clear();
    dropped_ = 0;
}

int CheatLogInfo::Count(engine::LogChannel type) const {
    std::lock_guard lock(mutex_);
    auto it = logCountDic_.find(type);
    return it == logCountDic_.end() ? 0 : it->second;
}

size_t CheatLogInfo::Size() const {
    std::lock_guard lock(mutex_);
    return logDatas_.size();
}

uint64_t CheatLogInfo::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void CheatLogInfo::Read(const std::function<void(const std::deque<LogData>&)>& visit) const {
    std::lock_guard lock(mutex_);
    // The lock is held for the whole visit and std::mutex is not recursive, so the visitor must
    // not call Size, Count, Dropped, Clear or AddLogCallback on this object.
    visit(logDatas_);
}

void CheatLogInfo::SetShown(engine::LogChannel type, bool shown) {
    if (shown)
        displayLogs.insert(type);
    else
        displayLogs.erase(type);
}

std::string CheatLogInfo::Line(const LogData& record) {
    return record.time + " [" + record.condition + "] ";
}

std::string CheatLogInfo::DetailLine(const LogData& record) {
    return "stackTrace: [" + record.stackTrace + "] ";
}

std::string CheatLogInfo::ToggleLabel(engine::LogChannel type, int count) {
    return fmt::format("{}[{}] ", TypeName(type), count);
}

engine::Color CheatLogInfo::ColorOf(engine::LogChannel type) {
    return type == engine::LogChannel::Info ? engine::Color::White() : engine::Color{1, 0, 0, 1};
}
