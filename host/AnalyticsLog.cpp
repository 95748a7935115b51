/*
 * Turns each analytics event into one compact JSON line and appends it to a file that is opened
 * and closed within the same call, so no event waits in memory. The line is built before the mutex
 * is taken; the lock covers only the directory, the open and the write.
 */
#include "host/AnalyticsLog.h"

#include "engine/core/Log.h"
#include "engine/io/DataDir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace host {

AnalyticsLog::AnalyticsLog(std::string path) : path_(std::move(path)) {}

std::string AnalyticsLog::FormatTime(int64_t unixMs) {
    // Rounds down rather than towards zero, so the milliseconds stay within 0 to 999 before 1970
    // too: -1 gives second (-1 - 999) / 1000 = -1 and -1 + 1000 = 999 ms, written as
    // 1969-12-31T23:59:59.999Z.
    int64_t seconds = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
    int ms = static_cast<int>(unixMs - seconds * 1000);
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
}

bool AnalyticsLog::Append(int64_t unixMs, const std::string& name, const std::string& jsonStr) {
    nlohmann::ordered_json line;
    line["time"] = FormatTime(unixMs);
    line["name"] = name;
    if (jsonStr.empty()) {
        line["parameters"] = nlohmann::ordered_json::object();
    } else {
        // With exceptions off, bad text comes back as a discarded value instead of a throw.
        auto parsed = nlohmann::ordered_json::parse(jsonStr, nullptr, false);
        if (parsed.is_discarded()) {
            engine::Log::Error("AnalyticsLog::Append(): the parameters of \"" + name + "\" are not JSON: " + jsonStr);
            line["parameters"] = jsonStr;
        } else {
            line["parameters"] = std::move(parsed);
        }
    }
    // Bytes that are not UTF-8 are replaced, where the default handler would throw.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    std::lock_guard lock(mutex_);
    if (path_.empty())
        return true;
    std::filesystem::path file(path_);
    std::string error;
    if (file.has_parent_path() && !engine::DataDir::Create(file.parent_path(), &error)) {
        engine::Log::Error("AnalyticsLog::Append(): " + error);
        return false;
    }
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        engine::Log::Error("AnalyticsLog::Append(): cannot open " + path_ + ": " + std::strerror(errno));
        return false;
    }
    // One write per line: appends of whole lines do not interleave.
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        // A write may take fewer bytes than asked; the loop goes on from where it stopped.
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            engine::Log::Error("AnalyticsLog::Append(): cannot write " + path_ + ": " + std::strerror(errno));
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

} // namespace host
