// Callbacks after a delay, once or repeatedly, on the device's UTC clock (engine::Clock) rather
// than on game time: pausing the game does not hold timers back, and moving the device clock moves
// every due time. Tests set the clock to manual and advance it, so nothing waits on the wall.
//
// The table of running tasks is never changed while it is walked: AddTimer and RemoveTimerTask
// only queue, and the queues are applied at the start of the next frame (activate, then remove,
// then fire). A task fires at most once per frame; a repeating task that fell behind (the app was
// in the background) fires once per frame until its due time has caught up — firings are not
// dropped. Due tasks fire in the order of their ids (the order they were added).
//
// A callback that throws ends that frame's firing: the engine log names the task and the
// exception, the task's due time has already moved on and its firing is not counted, and the
// remaining due tasks fire at the next frame.
#pragma once

#include "game/foundation/Singletons.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TimerTask {
public:
    int32_t timerID = 0;
    float delayTime = 0;          // seconds: the first delay and, for repeating tasks, the interval
    int64_t processTime = 0;      // next due time, milliseconds since 1970 UTC
    std::function<void()> action; // may be empty
    int32_t repeatCount = 0;      // firings left; 0 or less repeats until cancelled

    // Asks the manager to drop this task (from the next frame on).
    void Cancel() const;
    // Earlier due time first: negative, zero or positive.
    int CompareTo(const TimerTask& other) const;
    // Moves the due time on by the interval (from the previous due time, not from now), then runs
    // the action.
    void Process();

    // The interval in whole milliseconds.
    int64_t DelayMilliseconds() const;
};

class TimerManager : public SingletonComponent<TimerManager> {
public:
    int32_t timerID = 0; // the next id to hand out
    std::vector<std::shared_ptr<TimerTask>> inactiveTimerTasks;
    std::map<int32_t, std::shared_ptr<TimerTask>> activeTimerTaskDic;
    std::vector<int32_t> shouldRemoveTimerIdList;

    std::string TypeName() const override { return "TimerManager"; }

    // Due `delayTime` seconds from now (rounded to whole milliseconds); running from the next frame.
    std::shared_ptr<TimerTask> AddTimer(float delayTime, std::function<void()> action, int32_t repeatCount);
    int32_t MakeTimerID() { return timerID++; }
    // Active and not about to be removed; a task added in this frame is not yet reported.
    bool HasTimerTask(int32_t id) const;
    // Queues the removal of an active task; nothing for a task that is not active (yet).
    void RemoveTimerTask(int32_t id);

    void Update() override;

private:
    void FireDueTasks();
};
