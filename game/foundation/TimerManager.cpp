/*
 * Runs callbacks after a delay, once or repeatedly, on a millisecond clock. AddTimer only queues a
 * task; Update moves queued tasks into the active table, takes out the ids marked for removal, and
 * then fires what is due. Additions and removals wait in their own lists because callbacks may
 * request both while the table is being walked.
 */
#include "game/foundation/TimerManager.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fmt/format.h>

TRAYFALL_COMPONENT(TimerManager) {}

namespace {
int64_t Milliseconds(float seconds) {
    // Rounds to the nearest millisecond, so 0.25 s becomes 250 and small float errors disappear.
    return std::llround(static_cast<double>(seconds) * 1000.0);
}
} // namespace

// ---- TimerTask -----------------------------------------------------------------------------

void TimerTask::Cancel() const {
    TimerManager::Instance()->RemoveTimerTask(timerID);
}

int TimerTask::CompareTo(const TimerTask& other) const {
    return processTime < other.processTime ? -1 : processTime > other.processTime ? 1 : 0;
}

int64_t TimerTask::DelayMilliseconds() const {
    return Milliseconds(delayTime);
}

void TimerTask::Process() {
    // Advances from the planned time, not from now, so lateness does not add up: a 100 ms task due
    // at 1000 that fires at 1016 is next due at 1100. Doing it before the action means a throwing
    // callback is already rescheduled.
    processTime += DelayMilliseconds();
    if (action)
        action();
}

// ---- TimerManager --------------------------------------------------------------------------

std::shared_ptr<TimerTask> TimerManager::AddTimer(float delayTime, std::function<void()> action, int32_t repeatCount) {
    auto task = std::make_shared<TimerTask>();
    task->timerID = MakeTimerID();
    task->delayTime = delayTime;
    task->processTime = engine::Clock::NowMs() + Milliseconds(delayTime);
    task->action = std::move(action);
    task->repeatCount = repeatCount;
    inactiveTimerTasks.push_back(task);
    return task;
}

bool TimerManager::HasTimerTask(int32_t id) const {
    // An id already marked for removal counts as gone, which also keeps RemoveTimerTask from
    // listing it twice.
    return activeTimerTaskDic.count(id) != 0 &&
           std::find(shouldRemoveTimerIdList.begin(), shouldRemoveTimerIdList.end(), id) ==
               shouldRemoveTimerIdList.end();
}

void TimerManager::RemoveTimerTask(int32_t id) {
    if (HasTimerTask(id))
        shouldRemoveTimerIdList.push_back(id);
}

void TimerManager::Update() {
    if (!inactiveTimerTasks.empty()) {
        for (auto& task : inactiveTimerTasks)
            activeTimerTaskDic[task->timerID] = task;
        inactiveTimerTasks.clear();
    }
    // Removal comes before firing, so a task marked since the last update does not fire again.
    if (!shouldRemoveTimerIdList.empty()) {
        for (int32_t id : shouldRemoveTimerIdList)
            activeTimerTaskDic.erase(id);
        shouldRemoveTimerIdList.clear();
    }
    if (!activeTimerTaskDic.empty())
        FireDueTasks();
}

void TimerManager::FireDueTasks() {
    // Callbacks may add or cancel tasks: both only touch the queues, so the table stays as it is.
    for (auto& [id, task] : activeTimerTaskDic) {
        if (engine::Clock::NowMs() < task->processTime)
            continue;
        try {
            task->Process();
        } catch (const std::exception& e) {
            engine::Log::Error(
                fmt::format("TimerManager::Update(): timer task {} (delay {} s, repeat count {}) threw: {}; "
                            "the other due tasks fire at the next frame",
                            id, task->delayTime, task->repeatCount, e.what()));
            // Tasks not reached keep their processTime and so are still due at the next update.
            return;
        } catch (...) {
            engine::Log::Error(
                fmt::format("TimerManager::Update(): timer task {} (delay {} s, repeat count {}) threw an "
                            "unknown exception; the other due tasks fire at the next frame",
                            id, task->delayTime, task->repeatCount));
            return;
        }
        // A count of 3 fires three times and is then marked for removal; zero or a negative count
        // is never reduced and repeats until cancelled. Marking leaves the table intact for this
        // loop.
        if (task->repeatCount >= 1 && --task->repeatCount == 0)
            RemoveTimerTask(id);
    }
}
