// The game's logging facade: a time-stamp head and a level gate in front of the engine's log.
// The boot sets NOLOG, so a released game writes nothing through here.
//
// Which log a line goes to:
//   - The system's own prescribed messages ("Network error!", "LanguageInfoDic doesn't contains
//     key:...", the debug texts of the answers) go through Dbg, as the system wrote them, and fall
//     silent with NOLOG.
//   - This project's own lines that say why outside input was refused or why a flow cannot go on
//     (a server answer refused, a request that failed and why, a host callback that does not parse,
//     a server that does not answer) are written "Class::Operation(): what happened" straight to the
//     engine's log (engine::Log::Error), so that an operator sees them in a released game too.
#pragma once

#include <fmt/args.h>
#include <fmt/format.h>

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

class Dbg {
public:
    enum class DEBUGLEVEL : int { DEBUG = 0, WARNING = 1, ASSERTION = 2, EXCEPTION = 3, ERROR = 4, NOLOG = 5 };

    static DEBUGLEVEL DebugLevel() { return debugLevel; }
    static void SetDebugLevel(DEBUGLEVEL level) { debugLevel = level; }
    static bool EnableProfile() { return enableProfile; }
    static void SetEnableProfile(bool enable) { enableProfile = enable; }

    template <class T> static void Log(const T& message) {
        if (debugLevel <= DEBUGLEVEL::DEBUG) WriteInfo(GetHead() + ToText(message));
    }
    template <class T> static void LogWarning(const T& message) {
        if (debugLevel <= DEBUGLEVEL::WARNING) WriteInfo(GetHead() + ToText(message));
    }
    template <class T> static void LogError(const T& message) {
        if (debugLevel <= DEBUGLEVEL::ERROR) WriteError(GetHead() + ToText(message));
    }
    // Composite formats with numbered placeholders: "{0} of {1}".
    template <class... Args> static void LogFormat(std::string_view format, const Args&... args) {
        if (debugLevel <= DEBUGLEVEL::DEBUG) WriteInfo(Format(GetHead() + std::string(format), args...));
    }
    template <class... Args> static void LogErrorFormat(std::string_view format, const Args&... args) {
        if (debugLevel <= DEBUGLEVEL::ERROR) WriteError(Format(GetHead() + std::string(format), args...));
    }

    // "[yyyy-MM-dd HH:mm:ss fff] " from the device clock.
    static std::string GetHead();

    template <class T> static std::string ToText(const T& value) {
        if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(value));
        } else if constexpr (std::is_same_v<T, bool>) {
            return value ? "True" : "False";
        } else if constexpr (std::is_arithmetic_v<T>) {
            return fmt::format("{}", value);
        } else {
            std::ostringstream os;
            os << value;
            return os.str();
        }
    }

private:
    template <class... Args> static std::string Format(const std::string& format, const Args&... args) {
        fmt::dynamic_format_arg_store<fmt::format_context> store;
        (store.push_back(ToText(args)), ...);
        try {
            return fmt::vformat(format, store);
        } catch (const fmt::format_error&) {
            return format; // a malformed format is logged as it stands rather than lost
        }
    }
    static void WriteInfo(const std::string& text);
    static void WriteError(const std::string& text);

    static inline DEBUGLEVEL debugLevel = DEBUGLEVEL::DEBUG;
    static inline bool enableProfile = false;
};
