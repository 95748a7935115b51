/*
 * Writes each message to the enabled sinks and then passes it to the listeners. The functions
 * share one LogState, whose mutex guards the sinks, the listener list and the id counter. Write
 * holds that mutex for the output but not for the callbacks.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {
struct LogState {
    std::mutex mutex;
    FILE* file = nullptr;
    bool console = true;
    int nextId = 1;
    std::vector<std::pair<int, Log::Listener>> listeners;
};
LogState& State() {
    // Built on first use, so logging works even from the constructors of other static objects.
    static LogState state;
    return state;
}
} // namespace

void Log::Info(std::string_view message) { Write(LogChannel::Info, message); }
void Log::Error(std::string_view message) { Write(LogChannel::Error, message); }

void Log::Write(LogChannel channel, std::string_view message) {
    auto& s = State();
    std::vector<std::pair<int, Listener>> listeners;
    {
        std::lock_guard lock(s.mutex);
        const char* tag = channel == LogChannel::Error ? "error" : "info";
        if (s.console) std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
        if (s.file) {
            std::fprintf(s.file, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
            std::fflush(s.file);
        }
        // Listeners are copied under the lock and called after it is released, since one that logs
        // or removes itself would otherwise lock the same mutex twice.
        listeners = s.listeners;
    }
    std::string text(message);
    for (auto& [id, l] : listeners) l(channel, text);
}

bool Log::SetFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    // Cleared before the new open, so a failed fopen or an empty path leaves file output off.
    s.file = nullptr;
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

void Log::SetConsoleEnabled(bool enabled) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = enabled;
}

int Log::AddListener(Listener listener) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Log::RemoveListener(int id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

} // namespace engine
