// Resumable routines as C++20 coroutines, owned by a component and driven by the runtime.
//
//   Routine Blink(Ref<Node> target) {            // parameters by value: they outlive the first wait
//       co_await WaitForSeconds(0.5f);             // scaled time: stands still at time scale 0
//       co_await WaitForSecondsRealtime(1.0f);     // real time
//       co_await NextFrame();
//       co_await WaitUntil([=] { return ...; });
//       co_await OtherRoutine();                    // nested: resumes here when it ends
//   }
//   StartRoutine(Blink(target));
//
// Never write a routine as a capturing lambda: the captures die with the lambda object, not with
// the routine. A routine's frame is destroyed with its owner (or by StopRoutine/StopAllRoutines).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace engine {

struct RoutineTask;

enum class WaitKind { None, NextFrame, EndOfFrame, ScaledSeconds, RealSeconds, Predicate };

namespace detail {
void SetWait(RoutineTask* task, std::coroutine_handle<> resume, WaitKind kind, double seconds,
             std::function<bool()> predicate);
void MarkFinished(RoutineTask* task);
} // namespace detail

class [[nodiscard]] Routine {
public:
    struct promise_type {
        RoutineTask* task = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;

        Routine get_return_object() { return Routine{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.continuation) return p.continuation;
                detail::MarkFinished(p.task);
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { Destroy(); }

    bool Valid() const { return static_cast<bool>(h_); }
    bool Done() const { return !h_ || h_.done(); }
    Handle GetHandle() const { return h_; }

    // Awaiting a routine runs it nested inside the awaiting one.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    template <class P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        h_.promise().task = parent.promise().task;
        h_.promise().continuation = parent;
        return h_;
    }
    void await_resume() const {
        if (h_ && h_.promise().exception) std::rethrow_exception(h_.promise().exception);
    }

private:
    void Destroy() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// A started routine, as its owner knows it. Stale handles are harmless.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        detail::SetWait(h.promise().task, h, kind, seconds, std::move(predicate));
    }
    void await_resume() const noexcept {}
};

inline WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0, {}}; }
inline WaitAwaiter EndOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
inline WaitAwaiter WaitForSeconds(float seconds) { return {WaitKind::ScaledSeconds, seconds, {}}; }
inline WaitAwaiter WaitForSecondsRealtime(float seconds) { return {WaitKind::RealSeconds, seconds, {}}; }
inline WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    return {WaitKind::Predicate, 0, std::move(predicate)};
}
inline WaitAwaiter WaitWhile(std::function<bool()> predicate) {
    return {WaitKind::Predicate, 0, [p = std::move(predicate)] { return !p(); }};
}

} // namespace engine
