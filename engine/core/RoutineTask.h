// A started routine as the runtime keeps it: its root coroutine frame, the frame to resume and
// what it waits for. Only the runtime and the awaitables (through Routine.h's detail functions)
// touch it; components know a routine by its RoutineHandle.
#pragma once

#include "engine/core/Routine.h"

#include <coroutine>
#include <cstdint>
#include <functional>

namespace engine {

class Component;

struct RoutineTask {
    uint64_t id = 0;
    Component* owner = nullptr;
    Routine root;
    std::coroutine_handle<> resume;
    WaitKind wait = WaitKind::None;
    double target = 0;
    uint64_t frame = 0;
    std::function<bool()> predicate;
    bool finished = false;
    bool running = false;
    bool stopped = false;
};

} // namespace engine
