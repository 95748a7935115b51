// The runtime: one scene, the clock of frames, and the frame itself in its fixed order:
//   1. platform events, then queued main-thread work (host callbacks, finished web requests), then
//      input hooks: handlers that match the pointer against the scene as it was last drawn, before
//      this frame's physics steps move anything away from under the finger
//   2. time (unscaled delta clamped to 1/3 s; scaled = unscaled x time scale)
//   3. fixed steps of 0.02 s of scaled time (physics hooks)
//   4. Start of components enabled since the last frame, then Update
//   5. routines waiting for the next frame, seconds (scaled or real) or a predicate
//   6. animation hooks (tweens, animators, particles)
//   7. LateUpdate, then render hooks
//   8. routines waiting for the end of the frame
//   9. destruction of objects destroyed during the frame
// Engine modules and components plug into steps 1, 3, 6 and 7 through hooks; the core knows no
// back-end.
#pragma once

#include "engine/core/Input.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Node;
class Component;
class Object;

// The frame steps that run hooks, in frame order.
enum class FrameHook { Events, Input, FixedStep, Animate, Render };

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    double time = 0;         // scaled seconds since start
    double unscaledTime = 0; // real seconds since start (frame-clock time)
    float fixedDeltaTime = 0.02f;
    uint64_t frameCount = 0;
};

// Wall time each phase took in the last frame, in microseconds (shown by the debug console).
struct FrameTimings {
    double events = 0, physics = 0, update = 0, routines = 0, animate = 0, lateUpdate = 0, render = 0, total = 0;
};

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime of this process (the most recently constructed one still alive).
    static Runtime& Current();
    static bool HasCurrent();

    // One frame with the given unscaled delta (seconds).
    void Frame(float unscaledDelta);
    // Headless driving with the manual frame delta (1/60 s unless changed).
    void RunFrames(int count);
    void RunFor(double seconds);
    // Runs frames until `predicate` holds or `limitSeconds` of frame time passed; returns the predicate.
    bool RunUntil(const std::function<bool()>& predicate, double limitSeconds = 30.0);
    void SetManualDelta(float seconds) { manualDelta_ = seconds; }
    float ManualDelta() const { return manualDelta_; }

    TimeState& Time() { return time_; }
    const FrameTimings& Timings() const { return timings_; }
    InputState& Input() { return input_; }
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    // Physics steps per frame are capped so that a long frame cannot spiral.
    void SetMaxFixedSteps(int steps) { maxFixedSteps_ = steps; }

    // Scene roots in creation order.
    const std::vector<std::unique_ptr<Node>>& Roots() const { return roots_; }
    Node* FindNodeWithTag(std::string_view tag) const;
    Node* FindNode(std::string_view name) const;

    // Deferred destruction at the end of the frame (step 9); components or whole nodes.
    void Destroy(Object* object);
    // Destruction now, outside the frame's iteration (tools and tests).
    void DestroyImmediate(Object* object);

    // Scripted pointer input for headless runs and tests: takes effect at the next frame's step 1.
    void InjectPointerDown(Vector2 screen);
    void InjectPointerMove(Vector2 screen);
    void InjectPointerUp(Vector2 screen);
    // Scripted keys and typed text (UTF-8) for input fields, at the next frame's step 1.
    void InjectKey(Key key);
    void InjectText(std::string utf8);

    // Work posted from any thread runs on the main thread at the next frame's step 1, in order.
    void Post(std::function<void()> work);

    int AddHook(FrameHook hook, std::function<void(float)> fn, int order = 0);
    void RemoveHook(int id);

    // The app went to the background (true) or came back (false). A full-screen ad pauses the app
    // too, as its own screen does on a phone.
    void SetApplicationPaused(bool paused);
    bool ApplicationPaused() const { return applicationPaused_; }
    int AddPauseListener(std::function<void(bool)> fn);
    void RemovePauseListener(int id);
    // The player turned to something else (false: the window lost focus, was minimised, the app went
    // to the background) or came back (true). Only the platform reports it: an ad over the game
    // pauses the app but leaves it focused. Listeners are told before the matching pause.
    void SetApplicationFocus(bool focused);
    bool ApplicationFocused() const { return applicationFocused_; }
    int AddFocusListener(std::function<void(bool)> fn);
    void RemoveFocusListener(int id);

    // Quit requests (window closed): the loop stops after this frame.
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    size_t RoutineCount() const;

private:
    // The scene's bookkeeping is for nodes and components alone: roots are added, taken and
    // ordered by Node, enable registration and routines go through Component.
    friend class Node;
    friend class Component;
    void AddRoot(std::unique_ptr<Node> node);
    std::unique_ptr<Node> TakeRoot(Node* node);
    void OrderRoot(Node* node, int index);
    int RootIndex(const Node* node) const;
    void RegisterEnabled(Component* c);
    void UnregisterEnabled(Component* c);
    RoutineHandle StartRoutine(Component* owner, Routine routine);
    void StopRoutine(Component* owner, RoutineHandle handle);
    void StopAllRoutines(Component* owner);

    struct Hook {
        int id;
        int order;
        std::function<void(float)> fn;
        bool removed; // while its list runs
    };
    void RunHooks(FrameHook hook, float arg);
    void SettleHooks(FrameHook hook);
    static void InsertHook(std::vector<Hook>& list, Hook hook);
    void RunStarts();
    void RunUpdates(bool late);
    void ResumeRoutines(bool endOfFrame);
    void Resume(RoutineTask& task);
    void CompactRoutines();
    void FlushDestroyed();
    void DestroyNow(Object* object);

    TimeState time_;
    FrameTimings timings_;
    InputState input_;
    float manualDelta_ = 1.0f / 60.0f;
    int targetFrameRate_ = -1;
    int maxFixedSteps_ = 17;
    double fixedAccumulator_ = 0;
    bool quitRequested_ = false;
    Runtime* previous_ = nullptr;

    std::vector<std::unique_ptr<Node>> roots_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> updates_;
    std::vector<Component*> lateUpdates_;
    bool updatesHaveHoles_ = false;
    std::vector<std::unique_ptr<RoutineTask>> routines_;
    bool routinesHaveHoles_ = false;
    uint64_t nextRoutineId_ = 1;
    std::vector<Object*> destroyQueue_;
    std::array<std::vector<Hook>, 5> hooks_;
    std::array<std::vector<Hook>, 5> addedHooks_; // while the list runs
    std::array<int, 5> running_{};
    bool removedHooks_ = false;
    int nextHookId_ = 1;
    using Listeners = std::vector<std::pair<int, std::function<void(bool)>>>;
    static void Notify(const Listeners& listeners, bool value);
    Listeners pauseListeners_;
    Listeners focusListeners_;
    bool applicationPaused_ = false;
    bool applicationFocused_ = true;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> spareWork_;
};

// Frame time of the current runtime, as game code reads it.
namespace Time {
float DeltaTime();
float UnscaledDeltaTime();
float TimeScale();
void SetTimeScale(float scale);
double TimeSinceStart();
double UnscaledTimeSinceStart();
float FixedDeltaTime();
uint64_t FrameCount();
} // namespace Time

namespace Application {
int TargetFrameRate();
void SetTargetFrameRate(int fps);
} // namespace Application

// Deferred destruction through the current runtime.
void Destroy(Object* object);
template <class T> void Destroy(const Ref<T>& ref) {
    if (ref) Destroy(ref.Get());
}

} // namespace engine
