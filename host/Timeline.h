// The desktop host's own thread: jobs run at their due time, in time order, and in the order they
// were scheduled when due at the same time.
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
    Timeline();
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Runs `job` on the timeline's thread `seconds` from now (negative counts as now).
    void After(double seconds, std::function<void()> job);
    // Drops the jobs not yet run and ends the thread; later jobs are dropped. Not from a job.
    void Stop();
    size_t PendingCount() const;

private:
    void Run();

    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> jobs_;
    uint64_t nextSeq_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace host
