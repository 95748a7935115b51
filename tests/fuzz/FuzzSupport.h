// Shared pieces of the fuzz targets: quiet logs, the check that turns a broken promise into a
// finding, and a reader that splits one input into the parts a target feeds in.
//
// A target may only see documented failures (a false, a null, its own error type). Anything else —
// a sanitizer report, an escaping exception, a failed FUZZ_CHECK — stops libFuzzer and leaves the
// input as a crash file.
#pragma once

#include "engine/core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Log lines of rejected inputs would cost more than the parsing: drop them.
inline void QuietLogs() {
    engine::Log::SetConsoleEnabled(false);
}

[[noreturn]] inline void Fail(const char* file, int line, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: FUZZ_CHECK(%s) failed%s%s\n", file, line, what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

// The input as text.
inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits an input into lines (the last one may lack its newline).
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}
    bool Next(std::string_view& line) {
        if (done_)
            return false;
        size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            line = rest_;
            done_ = true;
        } else {
            line = rest_.substr(0, end);
            rest_.remove_prefix(end + 1);
        }
        return true;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

} // namespace fuzz

// A promise of the code under test; `detail` (a std::string expression) is printed when it breaks.
#define FUZZ_CHECK(cond, detail)                                                                                       \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::fuzz::Fail(__FILE__, __LINE__, #cond, (detail));                                                         \
    } while (0)
