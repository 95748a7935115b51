/*
 * Keeps delayed jobs in a map sorted by due second and sequence number, and runs them from the
 * front. Run does this on the timeline's own thread, RunDue on the caller's when a clock was
 * given. Both take a job under the mutex and run it with the mutex released, so a job may itself
 * call After.
 */
#include "host/Timeline.h"

#include "engine/core/Log.h"

#include <exception>

namespace host {

namespace {
using Steady = std::chrono::steady_clock;

double SteadySeconds() {
    return std::chrono::duration<double>(Steady::now().time_since_epoch()).count();
}
} // namespace

Timeline::Timeline(ClockFn clock) : clock_(std::move(clock)) {
    if (!clock_)
        thread_ = std::thread([this] { Run(); });
}

Timeline::~Timeline() {
    Stop();
}

double Timeline::Now() const {
    return clock_ ? clock_() : SteadySeconds();
}

void Timeline::After(double seconds, std::function<void()> job) {
    if (!job)
        return;
    // A zero or negative delay is due at once. Two jobs due at 3.0 get keys such as (3.0, 0) and
    // (3.0, 1), which keeps their order.
    double due = Now() + (seconds > 0 ? seconds : 0.0);
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        jobs_.emplace(std::make_pair(due, nextSeq_++), std::move(job));
    }
    wake_.notify_one();
}

// The caller must hold mutex_.
std::function<void()> Timeline::TakeDue(double now) {
    if (stopping_ || jobs_.empty() || jobs_.begin()->first.first > now)
        return {};
    std::function<void()> job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    return job;
}

void Timeline::RunJob(std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Timeline::Run(): a job failed: ") + e.what());
    }
    // Destroys the job's captures now, while the mutex is free; Run would otherwise destroy them
    // after locking again.
    job = nullptr;
}

void Timeline::RunDue() {
    if (!clock_)
        return;
    // Read once, so a clock that moves on during the jobs cannot extend this call.
    double now = Now();
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            job = TakeDue(now);
        }
        if (!job)
            return;
        RunJob(job);
    }
}

void Timeline::Stop() {
    // Declared outside the lock's scope so that the dropped jobs are destroyed after the mutex is
    // released.
    decltype(jobs_) dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

size_t Timeline::PendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void Timeline::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (jobs_.empty()) {
            wake_.wait(lock);
            continue;
        }
        double due = jobs_.begin()->first.first;
        if (std::function<void()> job = TakeDue(SteadySeconds())) {
            lock.unlock();
            RunJob(job);
            lock.lock();
            continue;
        }
        // A notify for an earlier job or a stop ends this wait too, so the loop looks at the front
        // of the map again after each wake-up.
        wake_.wait_until(
            lock, Steady::time_point(std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(due))));
    }
}

} // namespace host
