#include "host/Timeline.h"

#include "engine/core/Log.h"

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
    manualNow_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    while (!stopping_ && !jobs_.empty() && jobs_.begin()->first.first <= manualNow_) {
        std::function<void()> job = std::move(jobs_.begin()->second);
        jobs_.erase(jobs_.begin());
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Timeline::Advance(): a job failed: ") + e.what());
        }
        job = nullptr;
        lock.lock();
    }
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
        std::function<void()> job = std::move(first->second);
        jobs_.erase(first);
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Timeline::Run(): a job failed: ") + e.what());
        }
        job = nullptr;
        lock.lock();
    }
}

} // namespace host
