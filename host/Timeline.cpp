#include "host/Timeline.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <exception>

namespace host {

Timeline::Timeline(Mode mode) : mode_(mode) {
    if (mode_ == Mode::Thread)
        thread_ = std::thread([this] { Run(); });
}

Timeline::~Timeline() {
    Stop();
}

void Timeline::After(double seconds, std::function<void()> job) {
    if (!job)
        return;
    auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        auto due = (mode_ == Mode::Manual ? manualNow_ : Clock::now()) + wait;
        jobs_.emplace(std::make_pair(due, nextSeq_++), std::move(job));
    }
    wake_.notify_one();
}

void Timeline::Stop() {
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

void Timeline::Advance(double seconds) {
    if (mode_ != Mode::Manual)
        return;
    std::unique_lock lock(mutex_);
    Clock::time_point target =
        manualNow_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    // Each job runs at its own due time, so what it schedules counts from then, as on the thread.
    while (!stopping_ && !jobs_.empty() && jobs_.begin()->first.first <= target) {
        manualNow_ = std::max(manualNow_, jobs_.begin()->first.first);
        RunFirst(lock, "Timeline::Advance()");
    }
    manualNow_ = target;
}

void Timeline::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (jobs_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto first = jobs_.begin();
        if (first->first.first > Clock::now()) {
            wake_.wait_until(lock, first->first.first);
            continue;
        }
        RunFirst(lock, "Timeline::Run()");
    }
}

void Timeline::RunFirst(std::unique_lock<std::mutex>& lock, const char* where) {
    std::function<void()> job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    lock.unlock();
    try {
        job();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(where) + ": a job failed: " + e.what());
    }
    job = nullptr;
    lock.lock();
}

} // namespace host
