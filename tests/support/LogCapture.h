// Collects the engine log's lines while it lives, so tests can check error texts.
#pragma once

#include "engine/core/Log.h"

#include <string>
#include <vector>

// Every channel other than Error lands in `infos`. The console is silent meanwhile, and the
// destructor switches it on whatever its state was before.
class LogCapture {
public:
    LogCapture() {
        id_ = engine::Log::AddListener([this](engine::LogChannel c, const std::string& line) {
            (c == engine::LogChannel::Error ? errors : infos).push_back(line);
        });
        engine::Log::SetConsoleEnabled(false);
    }
    ~LogCapture() {
        engine::Log::RemoveListener(id_);
        engine::Log::SetConsoleEnabled(true);
    }
    // The listener holds this object's address, and a copy would remove the same listener id a
    // second time.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool HasError(const std::string& part) const { return Has(errors, part); }
    bool HasInfo(const std::string& part) const { return Has(infos, part); }
    void Clear() {
        errors.clear();
        infos.clear();
    }

    std::vector<std::string> errors;
    std::vector<std::string> infos;

private:
    // Plain, case-sensitive substring search within single lines; an empty `part` matches as soon
    // as there is one line.
    static bool Has(const std::vector<std::string>& lines, const std::string& part) {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    int id_ = 0;
};
