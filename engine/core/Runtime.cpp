/*
 * Drives the scene one frame at a time and owns what runs in it: root nodes, frame hooks, update
 * lists, started routines and the destroy queue. Frame goes through its phases in a fixed order,
 * and game code called from them may re-enter the runtime to add hooks, enable components, start
 * routines or queue destruction. The lists cope by a shared pattern: a pass fixes its length
 * first, removals leave a mark or a null, and a later step closes the gaps. The free functions at
 * the end act on whichever Runtime is current, so one must exist first.
 */
#include "engine/core/Runtime.h"

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/RoutineTask.h"

#include <algorithm>
#include <stdexcept>

namespace engine {
namespace {
// A plain global without a lock, shared by all threads; work from another thread comes in through
// Post, which takes postMutex_.
Runtime* current = nullptr;

double ElapsedMicros(double start) { return (MonotonicSeconds() - start) * 1e6; }
} // namespace

// Runtimes nest: the newest becomes current and remembers the one it displaced, which its
// destructor puts back.
Runtime::Runtime() : previous_(current) { current = this; }

Runtime::~Runtime() {
    // Tear the scene down with the usual callbacks, newest roots first, while this runtime is
    // still current for any component that asks.
    Runtime* saved = current;
    current = this;
    while (!roots_.empty()) DestroyNow(roots_.back().get());
    for (auto& task : routines_)
        if (task) task->root = Routine{};
    routines_.clear();
    // If another runtime was current when this one was destroyed, it stays current; previous_ is
    // restored only when this one held the place.
    current = saved == this ? previous_ : saved;
}

Runtime& Runtime::Current() {
    if (!current) throw std::logic_error("Runtime::Current(): no runtime exists");
    return *current;
}

bool Runtime::HasCurrent() { return current != nullptr; }

// ---- the frame -----------------------------------------------------------------------------

void Runtime::Frame(float unscaledDelta) {
    Runtime* saved = current;
    current = this;
    double frameStart = MonotonicSeconds();
    // Counted before any game code runs, so a wait begun in the event phase already carries this
    // frame's number. The time fields change only in step 2, so event and input hooks still read
    // the previous frame's delta.
    ++time_.frameCount;

    // 1. events
    double t = MonotonicSeconds();
    input_.BeginFrame();
    RunHooks(FrameHook::Events, 0);
    // The queue's storage goes back and forth between the two lists, so a frame allocates nothing;
    // the work items themselves are released at the end of the frame.
    std::vector<std::function<void()>> work;
    work.swap(spareWork_);
    {
        // The lock covers just the swap. Items run after it is released, so one may call Post
        // itself; what it posts lands in posted_ and runs next frame.
        std::lock_guard lock(postMutex_);
        work.swap(posted_);
    }
    for (auto& w : work) w();
    RunHooks(FrameHook::Input, 0);
    timings_.events = ElapsedMicros(t);

    // 2. time
    float unscaled = std::clamp(unscaledDelta, 0.0f, 1.0f / 3.0f);
    // The clamped delta feeds both clocks. A two second stall advances them by a third of a second
    // at most, so unscaledTime, which the realtime waits use, can fall behind the wall clock.
    time_.unscaledDeltaTime = unscaled;
    time_.deltaTime = unscaled * time_.timeScale;
    time_.unscaledTime += unscaled;
    time_.time += time_.deltaTime;

    // 3. fixed steps
    t = MonotonicSeconds();
    // Carries unused time between frames: with a step of 0.02 and a delta of 0.05, two steps run
    // and about 0.01 stays for the next frame. At time scale 0 nothing is added.
    fixedAccumulator_ += time_.deltaTime;
    int steps = 0;
    // The small tolerance keeps rounding in the accumulator from pushing a step that is due into
    // the next frame.
    while (fixedAccumulator_ >= time_.fixedDeltaTime - 1e-9 && steps < maxFixedSteps_) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        RunHooks(FrameHook::FixedStep, time_.fixedDeltaTime);
        ++steps;
    }
    // When the cap is hit with more than a step still owed, the debt is dropped, so slow frames
    // cannot pile up ever more steps. With a cap of 5, a step of 0.02 and 0.3 owed, five steps run
    // and the remaining 0.2 is forgotten.
    if (steps == maxFixedSteps_ && fixedAccumulator_ > time_.fixedDeltaTime) fixedAccumulator_ = 0;
    timings_.physics = ElapsedMicros(t);

    // 4. Start, Update
    t = MonotonicSeconds();
    // Starts come before updates, so a component started here also gets its first Update in this
    // frame.
    RunStarts();
    RunUpdates(false);
    timings_.update = ElapsedMicros(t);

    // 5. routines
    t = MonotonicSeconds();
    ResumeRoutines(false);
    timings_.routines = ElapsedMicros(t);

    // 6. tweens, animators, particles
    t = MonotonicSeconds();
    RunHooks(FrameHook::Animate, time_.deltaTime);
    timings_.animate = ElapsedMicros(t);

    // 7. LateUpdate, render
    t = MonotonicSeconds();
    RunUpdates(true);
    timings_.lateUpdate = ElapsedMicros(t);
    t = MonotonicSeconds();
    RunHooks(FrameHook::Render, time_.deltaTime);
    timings_.render = ElapsedMicros(t);

    // 8. end of frame
    ResumeRoutines(true);
    CompactRoutines();

    // 9. destruction
    FlushDestroyed();
    work.clear();
    // spareWork_ gave its storage away at the top of the frame and is empty here unless a nested
    // Frame refilled it; the larger buffer is kept.
    if (work.capacity() > spareWork_.capacity()) work.swap(spareWork_);
    timings_.total = ElapsedMicros(frameStart);
    current = saved ? saved : this;
}

void Runtime::RunFrames(int count) {
    for (int i = 0; i < count && !quitRequested_; ++i) Frame(manualDelta_);
}

// Measures game-side unscaled time, not the wall clock. A manual delta above the clamp in Frame
// therefore takes more frames than seconds divided by delta; zero or negative seconds run none.
void Runtime::RunFor(double seconds) {
    double end = time_.unscaledTime + seconds - 1e-9;
    while (time_.unscaledTime < end && !quitRequested_) Frame(manualDelta_);
}

// The predicate is tested before the first frame, so one that already holds runs no frame. At the
// limit or on a quit request it is asked once more and that answer is returned.
bool Runtime::RunUntil(const std::function<bool()>& predicate, double limitSeconds) {
    double end = time_.unscaledTime + limitSeconds;
    while (!predicate()) {
        if (time_.unscaledTime >= end || quitRequested_) return predicate();
        Frame(manualDelta_);
    }
    return true;
}

// Injected input is posted, not applied at once: it reaches input_ in the next event phase, after
// BeginFrame and before the Input hooks, in the order it was injected.
void Runtime::InjectPointerDown(Vector2 p) { Post([this, p] { input_.PointerDown(p); }); }
void Runtime::InjectPointerMove(Vector2 p) { Post([this, p] { input_.PointerMove(p); }); }
void Runtime::InjectPointerUp(Vector2 p) { Post([this, p] { input_.PointerUp(p); }); }
void Runtime::InjectKey(Key key) { Post([this, key] { input_.KeyPressed(key); }); }
void Runtime::InjectText(std::string utf8) { Post([this, t = std::move(utf8)] { input_.TextInput(t); }); }

void Runtime::RunHooks(FrameHook hook, float arg) {
    auto& list = hooks_[static_cast<size_t>(hook)];
    // While the list runs, hooks added to it wait in `added` and removed ones stay in place, marked:
    // this pass runs exactly the hooks it started with, and a hook may remove itself.
    struct Running {
        Runtime& rt;
        FrameHook hook;
        Running(Runtime& r, FrameHook h) : rt(r), hook(h) { ++rt.running_[static_cast<size_t>(hook)]; }
        // Runs on exceptions too, so the count cannot stay raised. With nested passes over the
        // same hook kind only the outermost one settles the list, since the inner one would move
        // entries under the outer loop.
        ~Running() {
            if (--rt.running_[static_cast<size_t>(hook)] == 0) rt.SettleHooks(hook);
        }
    } running(*this, hook);
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) list[i].fn(arg);
}

void Runtime::SettleHooks(FrameHook hook) {
    auto& list = hooks_[static_cast<size_t>(hook)];
    auto& added = addedHooks_[static_cast<size_t>(hook)];
    if (removedHooks_) std::erase_if(list, [](const Hook& h) { return h.removed; });
    for (Hook& h : added) InsertHook(list, std::move(h));
    added.clear();
    // The flag is shared by all hook kinds, while only one list was cleaned. It is worked out
    // again because another kind may still be running with marked entries that need their own
    // settling.
    removedHooks_ = false;
    for (auto& l : hooks_)
        for (const Hook& h : l) removedHooks_ |= h.removed;
}

void Runtime::InsertHook(std::vector<Hook>& list, Hook hook) {
    // Lower orders run first, and equal orders keep the sequence they were added in: inserting
    // order 0 into orders 0, 10 places it between them.
    auto pos = std::upper_bound(list.begin(), list.end(), hook.order,
                                [](int o, const Hook& x) { return o < x.order; });
    list.insert(pos, std::move(hook));
}

int Runtime::AddHook(FrameHook hook, std::function<void(float)> fn, int order) {
    int id = nextHookId_++;
    Hook h{id, order, std::move(fn), false};
    // Inserting into a list that is being run could reallocate it and move the function now
    // executing, so the new hook waits for SettleHooks.
    if (running_[static_cast<size_t>(hook)] > 0) addedHooks_[static_cast<size_t>(hook)].push_back(std::move(h));
    else InsertHook(hooks_[static_cast<size_t>(hook)], std::move(h));
    return id;
}

// An id does not tell its hook kind, so every list is searched. A hook still waiting in
// addedHooks_ is dropped outright and never runs; one in a running list is only marked, since
// erasing it could destroy the function being executed.
void Runtime::RemoveHook(int id) {
    for (size_t k = 0; k < hooks_.size(); ++k) {
        std::erase_if(addedHooks_[k], [id](const Hook& h) { return h.id == id; });
        if (running_[k] > 0) {
            for (Hook& h : hooks_[k])
                if (h.id == id) h.removed = removedHooks_ = true;
        } else {
            std::erase_if(hooks_[k], [id](const Hook& h) { return h.id == id; });
        }
    }
}

void Runtime::Post(std::function<void()> work) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(work));
}

void Runtime::Notify(const Listeners& listeners, bool value) {
    auto copy = listeners; // a listener may add or remove listeners
    // Because of the copy, a listener removed by an earlier one in this round is still called, and
    // one added now first hears the next change.
    for (auto& [id, fn] : copy) fn(value);
}

// The state is stored before listeners are told, so they can query it. They are called even when
// the value did not change.
void Runtime::SetApplicationPaused(bool paused) {
    applicationPaused_ = paused;
    Notify(pauseListeners_, paused);
}

void Runtime::SetApplicationFocus(bool focused) {
    applicationFocused_ = focused;
    Notify(focusListeners_, focused);
}

int Runtime::AddFocusListener(std::function<void(bool)> fn) {
    // Listener ids come from the same counter as hook ids.
    int id = nextHookId_++;
    focusListeners_.emplace_back(id, std::move(fn));
    return id;
}

void Runtime::RemoveFocusListener(int id) {
    std::erase_if(focusListeners_, [id](auto& p) { return p.first == id; });
}

int Runtime::AddPauseListener(std::function<void(bool)> fn) {
    int id = nextHookId_++;
    pauseListeners_.emplace_back(id, std::move(fn));
    return id;
}

void Runtime::RemovePauseListener(int id) {
    std::erase_if(pauseListeners_, [id](auto& p) { return p.first == id; });
}

// ---- scene ---------------------------------------------------------------------------------

void Runtime::AddRoot(std::unique_ptr<Node> node) { roots_.push_back(std::move(node)); }

// Hands ownership to the caller: dropping the result destroys the node. Null means the node is not
// a root.
std::unique_ptr<Node> Runtime::TakeRoot(Node* node) {
    for (auto it = roots_.begin(); it != roots_.end(); ++it)
        if (it->get() == node) {
            auto owned = std::move(*it);
            roots_.erase(it);
            return owned;
        }
    return nullptr;
}

int Runtime::RootIndex(const Node* node) const {
    for (size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i].get() == node) return static_cast<int>(i);
    return -1;
}

void Runtime::OrderRoot(Node* node, int index) {
    auto owned = TakeRoot(node);
    if (!owned) return;
    // The index counts positions after the node was taken out: moving A to 1 in A, B, C gives B,
    // A, C. Out of range values go to the nearest end.
    index = std::clamp(index, 0, static_cast<int>(roots_.size()));
    roots_.insert(roots_.begin() + index, std::move(owned));
}

// Depth first, parent before its children: with children A (holding A1) and B, the order tried is
// A, A1, B. The start node itself is not tested, so callers check it first.
static Node* FindIn(const Node* n, const std::function<bool(const Node*)>& match) {
    for (size_t i = 0; i < n->ChildCount(); ++i) {
        Node* c = n->Child(i);
        if (match(c)) return c;
        if (Node* f = FindIn(c, match)) return f;
    }
    return nullptr;
}

Node* Runtime::FindNodeWithTag(std::string_view tag) const {
    auto match = [tag](const Node* n) { return n->ActiveInHierarchy() && !n->IsDestroying() && n->CompareTag(tag); };
    for (auto& r : roots_) {
        if (match(r.get())) return r.get();
        if (Node* f = FindIn(r.get(), match)) return f;
    }
    return nullptr;
}

Node* Runtime::FindNode(std::string_view name) const {
    auto match = [name](const Node* n) { return n->ActiveInHierarchy() && !n->IsDestroying() && n->Name() == name; };
    for (auto& r : roots_) {
        if (match(r.get())) return r.get();
        if (Node* f = FindIn(r.get(), match)) return f;
    }
    return nullptr;
}

// ---- components ----------------------------------------------------------------------------

void Runtime::RegisterEnabled(Component* c) {
    // An unstarted component goes only to the start queue; RunStarts calls back here once Start
    // has run, and then it gets its update slots. The flag and the slot tests make repeated calls
    // harmless.
    if (!c->started_) {
        if (!c->pendingStart_) {
            c->pendingStart_ = true;
            pendingStart_.push_back(c);
        }
        return;
    }
    if (c->wantsUpdate_ && c->updateSlot_ < 0) {
        c->updateSlot_ = static_cast<int>(updates_.size());
        updates_.push_back(c);
    }
    if (c->wantsLateUpdate_ && c->lateUpdateSlot_ < 0) {
        c->lateUpdateSlot_ = static_cast<int>(lateUpdates_.size());
        lateUpdates_.push_back(c);
    }
}

// Entries are nulled rather than erased, because RunUpdates may be walking the lists by index and
// the other components' stored slots must stay right.
void Runtime::UnregisterEnabled(Component* c) {
    if (c->pendingStart_) {
        std::replace(pendingStart_.begin(), pendingStart_.end(), c, static_cast<Component*>(nullptr));
        c->pendingStart_ = false;
    }
    if (c->updateSlot_ >= 0) {
        updates_[static_cast<size_t>(c->updateSlot_)] = nullptr;
        c->updateSlot_ = -1;
        updatesHaveHoles_ = true;
    }
    if (c->lateUpdateSlot_ >= 0) {
        lateUpdates_[static_cast<size_t>(c->lateUpdateSlot_)] = nullptr;
        c->lateUpdateSlot_ = -1;
        updatesHaveHoles_ = true;
    }
}

void Runtime::RunStarts() {
    // Components enabled during a Start get theirs next frame.
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    for (Component* c : batch) {
        if (!c) continue;
        // Cleared even when Start is skipped below, so a component that is inactive now can be
        // queued again when it is next enabled.
        c->pendingStart_ = false;
        if (c->started_ || !c->IsActiveAndEnabled()) continue;
        // Set before the call, so a component that is disabled and enabled again inside its own
        // Start goes to the update lists, not back into the start queue.
        c->started_ = true;
        c->Start();
        if (c->IsActiveAndEnabled() && !c->IsDestroying()) RegisterEnabled(c);
    }
}

void Runtime::RunUpdates(bool late) {
    auto& list = late ? lateUpdates_ : updates_;
    // Index loop: components enabled during the pass are appended and run from the next frame.
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c) continue;
        if (late) {
            c->LateUpdate();
            if (!c->wantsLateUpdate_ && list[i] == c) {
                list[i] = nullptr;
                c->lateUpdateSlot_ = -1;
                updatesHaveHoles_ = true;
            }
        } else {
            c->Update();
            // A component with wantsUpdate_ off after its call gives up the slot and is not
            // visited again. The slot comparison leaves alone an entry that was already nulled.
            if (!c->wantsUpdate_ && list[i] == c) {
                list[i] = nullptr;
                c->updateSlot_ = -1;
                updatesHaveHoles_ = true;
            }
        }
    }
    if (late && updatesHaveHoles_) {
        // Closes the gaps in both lists, keeping order and rewriting stored slots: A, null, B
        // becomes A, B and B moves from slot 2 to 1. Holes made later in the frame wait for the
        // next late pass.
        for (auto* l : {&updates_, &lateUpdates_}) {
            bool isLate = l == &lateUpdates_;
            size_t w = 0;
            for (size_t r = 0; r < l->size(); ++r) {
                Component* c = (*l)[r];
                if (!c) continue;
                (isLate ? c->lateUpdateSlot_ : c->updateSlot_) = static_cast<int>(w);
                (*l)[w++] = c;
            }
            l->resize(w);
        }
        updatesHaveHoles_ = false;
    }
}

// ---- routines ------------------------------------------------------------------------------

namespace detail {
void SetWait(RoutineTask* task, std::coroutine_handle<> resume, WaitKind kind, double seconds,
             std::function<bool()> predicate) {
    Runtime& rt = Runtime::Current();
    task->resume = resume;
    task->wait = kind;
    task->frame = rt.Time().frameCount;
    task->predicate = std::move(predicate);
    if (kind == WaitKind::ScaledSeconds) task->target = rt.Time().time + seconds;
    if (kind == WaitKind::RealSeconds) task->target = rt.Time().unscaledTime + seconds;
}
// Reached from the final suspend of the outermost routine only, as a nested one resumes its parent
// instead. It just sets the flag; the frame is freed in Resume, once control is back there.
void MarkFinished(RoutineTask* task) {
    if (task) task->finished = true;
}
} // namespace detail

RoutineHandle Runtime::StartRoutine(Component* owner, Routine routine) {
    if (!routine.Valid()) return {};
    auto task = std::make_unique<RoutineTask>();
    task->id = nextRoutineId_++;
    task->owner = owner;
    task->root = std::move(routine);
    // Must be set before the first resume, since the awaitables find their task through the
    // promise. The coroutine starts suspended, so nothing has run yet.
    task->root.GetHandle().promise().task = task.get();
    task->resume = task->root.GetHandle();
    RoutineTask* raw = task.get();
    routines_.push_back(std::move(task));
    RoutineHandle handle{raw->id};
    // The body runs up to its first wait before StartRoutine returns. A routine that never waits
    // is already finished by then, and its handle matches nothing that can still be stopped.
    Resume(*raw);
    return handle;
}

void Runtime::Resume(RoutineTask& task) {
    task.wait = WaitKind::None;
    task.running = true;
    auto h = task.resume;
    // Cleared before resuming; the next wait fills it in again through SetWait.
    task.resume = {};
    h.resume();
    task.running = false;
    if (task.finished) {
        // An exception in a nested routine is rethrown in the one awaiting it, so what nobody
        // caught ends up in the root's promise. It ends this routine and is logged, not passed on
        // to the frame.
        if (auto& ex = task.root.GetHandle().promise().exception) {
            std::string owner = task.owner ? task.owner->GetNode().Name() + " (" + task.owner->TypeName() + ")" : "?";
            try {
                std::rethrow_exception(ex);
            } catch (const std::exception& e) {
                Log::Error("Runtime::Resume(): exception in a routine of " + owner + ": " + e.what());
            } catch (...) {
                Log::Error("Runtime::Resume(): unknown exception in a routine of " + owner);
            }
        }
        task.stopped = true;
    }
    if (task.stopped) {
        // Reached by finishing or by being stopped while running. Nested routines awaited as
        // temporaries live in their parent's frame, so dropping the root frees the whole chain.
        task.root = Routine{};
        routinesHaveHoles_ = true;
    }
}

void Runtime::ResumeRoutines(bool endOfFrame) {
    // Routines started during the pass have already run to their first wait and are left out, so
    // one that waits for the end of frame during the end-of-frame pass resumes a frame later.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineTask* task = routines_[i].get();
        if (!task || task->stopped || task->running || !task->resume) continue;
        bool ready = false;
        switch (task->wait) {
        case WaitKind::EndOfFrame: ready = endOfFrame; break;
        // The frame test makes a wait last at least until the next frame: one begun in frame 7 is
        // refused throughout frame 7 and can resume in frame 8. The timed and predicate waits
        // share it, so even a wait of 0 seconds skips a frame.
        case WaitKind::NextFrame: ready = !endOfFrame && task->frame < time_.frameCount; break;
        case WaitKind::ScaledSeconds:
            ready = !endOfFrame && task->frame < time_.frameCount && time_.time >= task->target - 1e-9;
            break;
        case WaitKind::RealSeconds:
            ready = !endOfFrame && task->frame < time_.frameCount && time_.unscaledTime >= task->target - 1e-9;
            break;
        case WaitKind::Predicate:
            ready = !endOfFrame && task->frame < time_.frameCount && (!task->predicate || task->predicate());
            break;
        case WaitKind::None: break;
        }
        if (ready) Resume(*routines_[i]);
    }
}

void Runtime::CompactRoutines() {
    if (!routinesHaveHoles_) return;
    // Stopped entries are erased here rather than on stopping, which may happen inside
    // ResumeRoutines while it goes by index. A task still running can appear when a routine itself
    // calls Frame; it is kept, and Resume raises the flag again.
    std::erase_if(routines_, [](const std::unique_ptr<RoutineTask>& t) { return t->stopped && !t->running; });
    routinesHaveHoles_ = false;
}

void Runtime::StopRoutine(Component* owner, RoutineHandle handle) {
    for (auto& t : routines_) {
        // The owner must match as well as the id, so a component cannot stop another's routine.
        if (t->id != handle.id || t->owner != owner || t->stopped) continue;
        t->stopped = true;
        routinesHaveHoles_ = true;
        // A routine that stops itself is torn down when it next suspends.
        if (!t->running) t->root = Routine{};
    }
}

void Runtime::StopAllRoutines(Component* owner) {
    for (auto& t : routines_) {
        if (t->owner != owner || t->stopped) continue;
        t->stopped = true;
        routinesHaveHoles_ = true;
        if (!t->running) t->root = Routine{};
    }
}

size_t Runtime::RoutineCount() const {
    size_t n = 0;
    for (auto& t : routines_)
        if (!t->stopped) ++n;
    return n;
}

// ---- destruction ---------------------------------------------------------------------------

void Runtime::Destroy(Object* object) {
    if (!object || object->destroying_) return;
    if (dynamic_cast<Transform*>(object)) {
        Log::Error("Runtime::Destroy(): a transform cannot be destroyed apart from its node");
        return;
    }
    // Marks the object and delays the work to the end of the frame. The flag also makes a second
    // call a no-op, so an object is queued only once.
    object->destroying_ = true;
    destroyQueue_.push_back(object);
}

void Runtime::DestroyImmediate(Object* object) {
    if (!object) return;
    DestroyNow(object);
}

void Runtime::FlushDestroyed() {
    // Teardown callbacks may queue more objects; they form another batch and still go this frame.
    while (!destroyQueue_.empty()) {
        std::vector<Object*> batch;
        batch.swap(destroyQueue_);
        // An object destroyed together with an ancestor of the same batch is already gone: its
        // control block says so without touching the freed object.
        std::vector<std::shared_ptr<ObjectControl>> controls;
        for (Object* o : batch) controls.push_back(o->Control());
        for (size_t i = 0; i < batch.size(); ++i)
            if (controls[i]->alive) DestroyNow(batch[i]);
    }
}

void Runtime::DestroyNow(Object* object) {
    if (auto* node = dynamic_cast<Node*>(object)) {
        node->destroying_ = true;
        // Runs while the node is still attached; only then is ownership taken from its parent or
        // the root list and the node freed.
        node->PrepareDestroy();
        std::unique_ptr<Node> owned;
        if (Node* parent = node->Parent()) owned = parent->DetachChild(node);
        else owned = TakeRoot(node);
        owned.reset();
        return;
    }
    if (auto* comp = dynamic_cast<Component*>(object)) {
        comp->GetNode().RemoveComponent(comp);
    }
}

// ---- statics -------------------------------------------------------------------------------

namespace Time {
float DeltaTime() { return Runtime::Current().Time().deltaTime; }
float UnscaledDeltaTime() { return Runtime::Current().Time().unscaledDeltaTime; }
float TimeScale() { return Runtime::Current().Time().timeScale; }
// Negative scales become 0. The new scale counts from the next time step, so a deltaTime already
// computed for this frame stays as it is.
void SetTimeScale(float scale) { Runtime::Current().Time().timeScale = std::max(0.0f, scale); }
double TimeSinceStart() { return Runtime::Current().Time().time; }
double UnscaledTimeSinceStart() { return Runtime::Current().Time().unscaledTime; }
float FixedDeltaTime() { return Runtime::Current().Time().fixedDeltaTime; }
uint64_t FrameCount() { return Runtime::Current().Time().frameCount; }
} // namespace Time

namespace Application {
int TargetFrameRate() { return Runtime::Current().TargetFrameRate(); }
void SetTargetFrameRate(int fps) { Runtime::Current().SetTargetFrameRate(fps); }
} // namespace Application

void Destroy(Object* object) { Runtime::Current().Destroy(object); }

} // namespace engine
