/*
 * Gives wall time in Unix milliseconds and as local date fields, from the system clock or from a
 * time set by hand. The manual flag switches both the time and the UTC offset, so local results in
 * manual mode do not depend on the machine's time zone.
 */
#include "engine/core/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace engine {
namespace {
std::atomic<bool> manual{false};
std::atomic<int64_t> manualMs{0};
std::atomic<int> manualOffsetMin{0};
std::atomic<uint64_t> reads{0};

int64_t SystemMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int OffsetMinutesAt(int64_t unixMs) {
    if (manual) return manualOffsetMin;
    std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    return static_cast<int>(tmv.tm_gmtoff / 60);
}
} // namespace

int64_t Clock::NowMs() {
    ++reads;
    return manual ? manualMs.load() : SystemMs();
}

LocalDateTime Clock::ToLocal(int64_t unixMs) {
    int64_t localMs = unixMs + static_cast<int64_t>(OffsetMinutesAt(unixMs)) * 60000;
    // Keeps the remainder positive before 1970: -1 ms gives 999 and second -1, that is
    // 23:59:59.999 of the day before.
    int64_t ms = ((localMs % 1000) + 1000) % 1000;
    std::time_t t = static_cast<std::time_t>((localMs - ms) / 1000);
    std::tm tmv{};
    gmtime_r(&t, &tmv);
    return {tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
            static_cast<int>(ms), tmv.tm_wday};
}

LocalDateTime Clock::LocalNow() { return ToLocal(NowMs()); }

int64_t Clock::LocalNowMs() {
    int64_t now = NowMs();
    return now + static_cast<int64_t>(OffsetMinutesAt(now)) * 60000;
}

void Clock::SetManual(int64_t unixMs) {
    // Set before the flag, so another thread that sees manual mode also sees this time.
    manualMs = unixMs;
    manual = true;
}
void Clock::Advance(int64_t ms) { manualMs += ms; }
void Clock::UseSystem() { manual = false; }
bool Clock::IsManual() { return manual; }
void Clock::SetManualUtcOffsetMinutes(int minutes) { manualOffsetMin = minutes; }
uint64_t Clock::ReadCount() { return reads; }

// Runs on in manual mode, and changes to the system clock do not move it.
double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace engine
