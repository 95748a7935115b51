// The desktop host's own thread: jobs run at their due time, in time order, and in the order they
// were scheduled when due at the same time. A manual timeline has no thread and no wall clock: its
// time moves only by Advance, which runs the jobs that fall due on the caller's thread (a recorded
// run and its replay keep the host to the game's frames this way).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace host {

class Timeline {
public:
    enum class Mode { Thread, Manual };
    explicit Timeline(Mode mode = Mode::Thread);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Runs `job` on the timeline's thread `seconds` from now (negative counts as now).
    void After(double seconds, std::function<void()> job);
    // Drops the jobs not yet run and ends the thread; later jobs are dropped. Not from a job.
    void Stop();
    size_t PendingCount() const;

    // Manual mode: moves the timeline's time on by `seconds` and runs every job due by then, in
    // order, each at its due time (what a job schedules counts from there, and runs in this step
    // when it falls due within it). Nothing in thread mode.
    void Advance(double seconds);

private:
    void Run();
    // Runs the earliest job with the lock released; `where` names the caller in a failure's log line.
    void RunFirst(std::unique_lock<std::mutex>& lock, const char* where);

    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> jobs_;
    uint64_t nextSeq_ = 0;
    bool stopping_ = false;
    Mode mode_;
    Clock::time_point manualNow_{}; // manual mode: the timeline's own time
    std::thread thread_;
};

} // namespace host
