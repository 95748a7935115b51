// The desktop host's analytics: every event appended as one JSON line {"time", "name",
// "parameters"} to a file, so a developer can follow what the game reports.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace host {

class AnalyticsLog {
public:
    // `path` empty: events are only counted.
    explicit AnalyticsLog(std::string path);

    // The parameters are the event's JSON text: empty gives {}, text that is not JSON is kept as a
    // string. Returns false (and logs why) when the line could not be written.
    bool Append(int64_t unixMs, const std::string& name, const std::string& jsonStr);

    const std::string& Path() const { return path_; }
    // "2025-03-02T09:05:03.007Z"
    static std::string FormatTime(int64_t unixMs);

private:
    std::mutex mutex_;
    std::string path_;
};

} // namespace host
