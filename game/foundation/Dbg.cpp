/*
 * Builds the time-stamp head, such as "[2024-03-05 09:07:02 045] ", and passes finished text to
 * the engine's log; the level check has already happened in the calling templates.
 */
#include "game/foundation/Dbg.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"

std::string Dbg::GetHead() {
    engine::LocalDateTime t = engine::Clock::LocalNow();
    return fmt::format("[{:04}-{:02}-{:02} {:02}:{:02}:{:02} {:03}] ", t.year, t.month, t.day, t.hour, t.minute,
                       t.second, t.millisecond);
}

void Dbg::WriteInfo(const std::string& text) { engine::Log::Info(text); }
void Dbg::WriteError(const std::string& text) { engine::Log::Error(text); }
