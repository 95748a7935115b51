/*
 * Turns a request's record or a server event into one line of text or JSON, and appends lines to a
 * file. The formatting functions share no state. A request's client, method, path and error pass
 * through Printable in both formats. LogFile guards its stream with a mutex, which Write and
 * Reopen both take.
 */
#include "server/lib/ServerLog.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace server {

using Json = nlohmann::ordered_json;

std::optional<LogFormat> ParseLogFormat(std::string_view text) {
    if (text == "text") return LogFormat::Text;
    if (text == "json") return LogFormat::Json;
    return std::nullopt;
}

std::string UtcNowText() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so the two parts belong to one instant.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::string Printable(std::string_view text) {
    std::string out;
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, so UTF-8
    // text passes unchanged.
    for (char c : text.substr(0, 200)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out;
}

namespace {

// The fields both lines of a request share.
Json RequestJson(const RequestRecord& r, const char* level) {
    Json j{{"time", UtcNowText()}, {"level", level}, {"request_id", r.requestId}, {"client", Printable(r.client)},
           {"method", Printable(r.method)}, {"endpoint", Printable(r.path)}, {"status", r.status}};
    // No account is written as null, not 0, so that it cannot be taken for an id.
    j["account_id"] = r.accountId > 0 ? Json(r.accountId) : Json(nullptr);
    return j;
}

std::string AccountText(int64_t id) { return id > 0 ? std::to_string(id) : "-"; }

} // namespace

std::string AccessLine(const RequestRecord& r, LogFormat format) {
    if (format == LogFormat::Json) {
        Json j = RequestJson(r, "info");
        j["duration_ms"] = static_cast<double>(r.micros) / 1000.0;
        // Printable cuts by bytes and may split a UTF-8 sequence; the default handler would throw
        // on that, while this one substitutes a replacement character.
        return j.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return fmt::format("{} {} {} {} {} {} account={} {}us", UtcNowText(), r.requestId, Printable(r.client),
                       Printable(r.method), Printable(r.path), r.status, AccountText(r.accountId), r.micros);
}

std::string ErrorLine(const RequestRecord& r, LogFormat format) {
    if (format == LogFormat::Json) {
        // A 503 is logged as an error, a 404 as a warning.
        Json j = RequestJson(r, r.status >= 500 ? "error" : "warning");
        j["reason"] = Printable(r.error);
        return j.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return fmt::format("{} {} {} {} {} {} {} account={} reason: {}", UtcNowText(), r.status >= 500 ? "error" : "warning",
                       r.requestId, Printable(r.client), Printable(r.method), Printable(r.path), r.status,
                       AccountText(r.accountId), Printable(r.error));
}

std::string EventLine(std::string_view level, std::string_view message, LogFormat format) {
    if (format == LogFormat::Json)
        return Json{{"time", UtcNowText()}, {"level", level}, {"message", message}}.dump(
            -1, ' ', false, Json::error_handler_t::replace);
    return fmt::format("{} {} trayfall-server: {}", UtcNowText(), level, message);
}

std::FILE* LogFile::OpenPath(const std::string& path, std::string* error) {
    if (path == "-") return stderr;
    // Private from the start: an operator's log is no one else's to read.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "a");
    if (!f) {
        if (error) *error = "cannot open the log file " + path + ": " + std::strerror(errno);
        // A failed fdopen leaves the descriptor open, so it is closed here, once errno has gone
        // into the message.
        if (fd >= 0) ::close(fd);
    }
    return f;
}

std::unique_ptr<LogFile> LogFile::Open(const std::string& path, std::string* error) {
    std::unique_ptr<LogFile> log(new LogFile(path));
    log->file_ = OpenPath(path, error);
    if (!log->file_) return nullptr;
    return log;
}

LogFile::~LogFile() {
    // The stream is null after a failed Open, and stderr belongs to the whole process.
    if (file_ && file_ != stderr) std::fclose(file_);
}

void LogFile::Write(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    // Flushed per line, so a crash of the process loses no line already written.
    std::fflush(file_);
}

bool LogFile::Reopen(std::string* error) {
    if (path_ == "-") return true;
    // Opened before the lock is taken: writers are not held up by it, and a failure leaves the old
    // stream in place.
    std::FILE* fresh = OpenPath(path_, error);
    if (!fresh) return false;
    std::lock_guard lock(mutex_);
    std::fclose(file_);
    file_ = fresh;
    return true;
}

} // namespace server
