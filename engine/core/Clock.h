// The device clock. Everything that means "the time on the device" reads it here, so tests and
// headless runs can set it; it runs on the system clock until set to manual.
#pragma once

#include <cstdint>

namespace engine {

struct LocalDateTime {
    int year, month, day, hour, minute, second, millisecond;
    int dayOfWeek; // 0 = Sunday
};

class Clock {
public:
    // Milliseconds since 1970-01-01 UTC.
    static int64_t NowMs();
    static LocalDateTime LocalNow();
    static LocalDateTime ToLocal(int64_t unixMs);
    // Local date and time as milliseconds since 1970 "in local time" (for day counters).
    static int64_t LocalNowMs();

    // Manual mode: the clock stands at `unixMs` until advanced or set again.
    static void SetManual(int64_t unixMs);
    static void Advance(int64_t ms);
    static void UseSystem();
    static bool IsManual();
    // Offset of local time from UTC in manual mode, in minutes (system mode asks the OS).
    static void SetManualUtcOffsetMinutes(int minutes);
    // How many times the clock was read (tests check that a silenced path reads nothing).
    static uint64_t ReadCount();
};

// Monotonic seconds for frame pacing and measurements; never the device clock.
double MonotonicSeconds();

} // namespace engine
