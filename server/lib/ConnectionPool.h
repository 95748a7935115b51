// A bounded pool of database connections opened on demand, shared by the back-ends: a lease takes
// an idle connection, or opens one while fewer than the limit are open, or waits for one to come
// back. A connection that is not coming back (broken) is dropped, which frees its place.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

template <class Connection> class ConnectionPool {
public:
    // Opens a connection; throws (DbError) when it cannot.
    using Opener = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(int limit, Opener open) : limit_(limit < 1 ? 1 : limit), open_(std::move(open)) {}

    std::unique_ptr<Connection> Lease() {
        {
            std::unique_lock lock(mutex_);
            available_.wait(lock, [&] { return !idle_.empty() || opened_ < limit_; });
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            ++opened_;
        }
        try {
            return open_();
        } catch (...) {
            Drop();
            throw;
        }
    }
    void Return(std::unique_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
        available_.notify_one();
    }
    // A leased connection that will not come back.
    void Drop() {
        std::lock_guard lock(mutex_);
        --opened_;
        available_.notify_one();
    }

private:
    const int limit_;
    Opener open_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int opened_ = 0;
};

} // namespace server
