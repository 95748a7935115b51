// The transport between the game and its host, as the platform's native bridge provides it.
//
// Calls: the host publishes objects as static fields of named classes (GetStatic); the game calls
// their methods by name (HostObject.h), synchronously on the main thread.
// Callbacks: the host sends messages from any thread (SendMessage); they queue here and are
// delivered on the main thread of the attached runtime, in the order sent, at the next frame's
// event step (after the platform's own events), to the scene object of that name.
#pragma once

#include "engine/host/HostObject.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Runtime;
}

namespace engine::host {

class HostTransport {
public:
    // ---- the host side -------------------------------------------------------------------
    // Publishes `object` as the static field `field` of the host class `className` (a null object
    // is a field that reads null). Replaces an earlier registration of the same class and field.
    static void RegisterClass(const std::string& className, const std::string& field,
                              std::shared_ptr<HostObject> object);
    static void UnregisterClass(const std::string& className);
    // Any thread. Queued for delivery at the next frame of the attached runtime (or the first one
    // after a runtime attaches).
    static void SendMessage(std::string objectName, std::string method, std::string argument);
    // Any thread. Host-side work that must run on the main thread, in order with the messages
    // (the desktop host's window notifications).
    static void PostToMain(std::function<void()> work);

    // ---- the game side -------------------------------------------------------------------
    // The static field, or null when the field holds null; throws HostError when the class or the
    // field does not exist.
    static std::shared_ptr<HostObject> GetStatic(const std::string& className, const std::string& field);
    // Main thread. Delivers messages in `runtime`'s frames from now on; calling it again for the same
    // runtime does nothing. When the runtime goes away, undelivered messages are dropped with it.
    static void Attach(Runtime& runtime);
    static void Detach();
    static bool IsAttachedTo(const Runtime& runtime);

    // Messages and work waiting for delivery.
    static size_t PendingCount();
    // Drops registrations, pending messages and the attachment (a fresh process, for tests).
    static void Reset();
};

} // namespace engine::host
