// The engine's log: an info and an error channel, written to stderr and optionally to a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogChannel { Info, Error };

class Log {
public:
    static void Info(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogChannel channel, std::string_view message);

    // Also append every line to this file (empty path: stop). Returns false when it cannot be opened.
    static bool SetFile(const std::string& path);
    // Lines still go to the file but no longer to stderr (tests and tools keep their output clean).
    static void SetConsoleEnabled(bool enabled);
    // A listener sees every line; used by tests to check texts and by the debug console.
    using Listener = std::function<void(LogChannel, const std::string&)>;
    static int AddListener(Listener listener);
    static void RemoveListener(int id);
};

} // namespace engine
