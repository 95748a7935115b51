// The server's logs: an access log with one line per request (time, request id, client address,
// method, path, status, account, duration: never a token, a body or a payout detail) and an error
// log with a line for every refused or failed request (its reason) and for the server's own events.
// Each line is JSON, or text for a person reading a terminal. Log files are created 0600 and are
// reopened on request (SIGHUP), so a rotation that moved them away gets fresh files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace server {

enum class LogFormat { Text, Json };
// "text" or "json".
std::optional<LogFormat> ParseLogFormat(std::string_view text);

// What the logs say of one request.
struct RequestRecord {
    std::string requestId, client, method, path;
    int status = 0;
    int64_t accountId = 0; // 0: no account (a registration refused, the time service, ...)
    int64_t micros = 0;
    // Why a request was refused or failed (the refusal's reason, or the database's error); "" when
    // it succeeded.
    std::string error;
};

std::string AccessLine(const RequestRecord& r, LogFormat format);
std::string ErrorLine(const RequestRecord& r, LogFormat format);
// A line of the server's own: `level` is "info", "warning" or "error".
std::string EventLine(std::string_view level, std::string_view message, LogFormat format);

// Now in UTC with milliseconds: "2027-01-05T04:56:00.123Z".
std::string UtcNowText();
// At most 200 characters with control characters replaced, so that a crafted path cannot forge lines.
std::string Printable(std::string_view text);

// A file the logs append to; "-" is standard error. Safe to write from any thread.
class LogFile {
public:
    // None, with `error`, when the file cannot be opened or created.
    static std::unique_ptr<LogFile> Open(const std::string& path, std::string* error);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void Write(const std::string& line);
    // Opens the path again (a new file when the old one was moved away); the old file stays in use
    // when that fails.
    bool Reopen(std::string* error);

private:
    explicit LogFile(std::string path) : path_(std::move(path)) {}
    static std::FILE* OpenPath(const std::string& path, std::string* error);

    std::string path_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

} // namespace server
