// The desktop host's timeline: jobs run at their due time, in time order, and in the order they
// were scheduled when due at the same time. By default the timeline keeps its own thread on the
// wall clock. Given a clock instead (the game's frame clock, for runs that race through frames),
// it has no thread: the owner runs the due jobs with RunDue, and the host's delays pass in that
// clock's time, at the same frame on every run.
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
    // Seconds on some monotonic clock.
    using ClockFn = std::function<double()>;

    // No clock: the wall clock, and a thread of its own.
    explicit Timeline(ClockFn clock = {});
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Runs `job` `seconds` from now (negative counts as now): on the timeline's thread, or in the
    // RunDue call that finds it due.
    void After(double seconds, std::function<void()> job);
    // With a clock of its own: runs every job due by now, including jobs those jobs schedule for now.
    void RunDue();
    // Drops the jobs not yet run and ends the thread; later jobs are dropped. Not from a job.
    void Stop();
    size_t PendingCount() const;

private:
    void Run();
    double Now() const;
    // Takes the first job if it is due; empty otherwise.
    std::function<void()> TakeDue(double now);
    static void RunJob(std::function<void()>& job);

    ClockFn clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<double, uint64_t>, std::function<void()>> jobs_; // by due second and order
    uint64_t nextSeq_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace host
