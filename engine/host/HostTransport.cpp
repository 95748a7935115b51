/*
 * Carries calls between the game and its host: the game looks up registered host objects by class
 * and field, and the host queues messages and work from whatever thread it is on. The queue is
 * emptied on the main thread by an Events hook that Attach installs in a runtime, in the order
 * things were sent. One mutex guards the registry and the queue; the attachment fields have no
 * lock and belong to the main thread. Entries queued before the first Attach wait for it, while
 * detaching discards what is pending.
 */
#include "engine/host/HostTransport.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/host/MessageTarget.h"

#include <deque>
#include <map>
#include <mutex>

namespace engine::host {
namespace {

// Runs after the platform's event hooks, so host callbacks follow the frame's input.
constexpr int kDeliveryHookOrder = 1000;

struct Message {
    std::string objectName;
    std::string method;
    // For PostToMain entries this is only a label for the error log.
    std::string argument;
    std::function<void()> work; // set for PostToMain entries
};

struct Attachment;

struct TransportState {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, std::shared_ptr<HostObject>>, std::less<>> classes;
    std::deque<Message> pending;
    // Main thread only.
    Runtime* attached = nullptr;
    int hookId = 0;
    Attachment* attachment = nullptr;
};

TransportState& State() {
    static TransportState state;
    return state;
}

// Lives inside the runtime's delivery hook: when the runtime drops its hooks (it is being destroyed
// or Detach removed the hook), the attachment ends and what was not delivered goes with the scene
// it was meant for.
struct Attachment {
    Runtime* runtime;
    explicit Attachment(Runtime* r) : runtime(r) {}
    ~Attachment() {
        auto& s = State();
        // Detach clears the state before it removes the hook, so an attachment ended that way must
        // not touch the queue or a newer attachment.
        if (s.attachment != this)
            return;
        s.attached = nullptr;
        s.hookId = 0;
        s.attachment = nullptr;
        std::deque<Message> dropped; // destroyed outside the lock
        std::lock_guard lock(s.mutex);
        dropped.swap(s.pending);
    }
};

// Offers the message to the node's components in order until one accepts it. A missing node or a
// message nobody takes is logged and dropped, not retried.
void Deliver(Runtime& runtime, const Message& m) {
    Node* node = runtime.FindNode(m.objectName);
    if (!node) {
        Log::Error("HostTransport::Deliver(): no object \"" + m.objectName + "\" for \"" + m.method + "\"");
        return;
    }
    for (const auto& c : node->Components()) {
        auto* target = dynamic_cast<MessageTarget*>(c.get());
        if (!target || c->IsDestroying())
            continue;
        if (target->ReceiveMessage(m.method, m.argument))
            return;
    }
    Log::Error("HostTransport::Deliver(): \"" + m.objectName + "\" has no method \"" + m.method + "\"");
}

void DeliverPending(Runtime& runtime) {
    auto& s = State();
    std::unique_lock lock(s.mutex);
    if (s.pending.empty())
        return; // an empty deque allocates: an idle frame makes none
    std::deque<Message> batch;
    batch.swap(s.pending);
    // Handlers may send messages or post work themselves, which locks this non-recursive mutex
    // again, so it must be free while they run.
    lock.unlock();
    // Messages sent while this batch runs wait for the next frame.
    for (const Message& m : batch) {
        // Caught per message, so one failing handler does not cost the rest of the batch its
        // delivery.
        try {
            if (m.work)
                m.work();
            else
                Deliver(runtime, m);
        } catch (const std::exception& e) {
            Log::Error("HostTransport::Deliver(): \"" + m.method + "\" failed: " + e.what());
        }
    }
}

} // namespace

void HostTransport::RegisterClass(const std::string& className, const std::string& field,
                                  std::shared_ptr<HostObject> object) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.classes[className][field] = std::move(object);
}

void HostTransport::UnregisterClass(const std::string& className) {
    auto& s = State();
    // Declared before the lock so it is destroyed after it; a host object's destructor may then
    // call back into the transport without deadlock.
    std::map<std::string, std::shared_ptr<HostObject>> released; // destroyed outside the lock
    std::lock_guard lock(s.mutex);
    auto it = s.classes.find(className);
    if (it == s.classes.end())
        return;
    released.swap(it->second);
    s.classes.erase(it);
}

void HostTransport::SendMessage(std::string objectName, std::string method, std::string argument) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.pending.push_back(Message{std::move(objectName), std::move(method), std::move(argument), {}});
}

void HostTransport::PostToMain(std::function<void()> work) {
    // An entry without work would be taken for a message to an object with an empty name.
    if (!work)
        return;
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.pending.push_back(Message{{}, "PostToMain", {}, std::move(work)});
}

std::shared_ptr<HostObject> HostTransport::GetStatic(const std::string& className, const std::string& field) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto c = s.classes.find(className);
    if (c == s.classes.end())
        throw HostError("HostTransport::GetStatic(): no host class \"" + className + "\"");
    auto f = c->second.find(field);
    if (f == c->second.end())
        throw HostError("HostTransport::GetStatic(): class \"" + className + "\" has no static field \"" + field +
                        "\"");
    // The caller gets its own share of the object, so it stays alive through a call even if the
    // class is unregistered meanwhile.
    return f->second;
}

void HostTransport::Attach(Runtime& runtime) {
    auto& s = State();
    if (s.attached == &runtime)
        return;
    // Moving to another runtime discards what was queued for the old one.
    Detach();
    auto attachment = std::make_shared<Attachment>(&runtime);
    s.attachment = attachment.get();
    s.attached = &runtime;
    Runtime* r = &runtime;
    // The hook's callback owns the attachment through the shared pointer, so dropping the hook is
    // what ends it; the state holds only a plain pointer.
    s.hookId = runtime.AddHook(
        FrameHook::Events, [attachment, r](float) { DeliverPending(*r); }, kDeliveryHookOrder);
}

void HostTransport::Detach() {
    auto& s = State();
    if (!s.attached)
        return;
    Runtime* r = s.attached;
    int id = s.hookId;
    // Cleared before RemoveHook, which can destroy the attachment; its destructor then finds
    // itself replaced and does nothing.
    s.attached = nullptr;
    s.hookId = 0;
    s.attachment = nullptr;
    std::deque<Message> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.pending);
    }
    r->RemoveHook(id);
}

bool HostTransport::IsAttachedTo(const Runtime& runtime) {
    return State().attached == &runtime;
}

size_t HostTransport::PendingCount() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.pending.size();
}

void HostTransport::Reset() {
    // Detach returns early when nothing is attached and leaves the queue alone, so the queue is
    // emptied again below.
    Detach();
    auto& s = State();
    std::map<std::string, std::map<std::string, std::shared_ptr<HostObject>>, std::less<>> classes;
    std::deque<Message> pending;
    {
        std::lock_guard lock(s.mutex);
        // Swapped out under the lock and destroyed after it, since destructors of host objects or
        // queued work may use the transport.
        classes.swap(s.classes);
        pending.swap(s.pending);
    }
}

} // namespace engine::host
