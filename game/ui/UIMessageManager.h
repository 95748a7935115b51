// The UI's process-wide message service: named events that handlers subscribe to and anyone can
// fire, and named mailboxes where messages wait for a window to pick them up. A mailbox may be
// named by a string or by an enumeration value, which stands for its name (the ToString found
// beside the enumeration). Everything is static and lives for the run; main thread only.
//
// Handlers stay registered until removed: a window that registers in its show removes in its hide,
// with the id that RegisterMessageHandler returned (a C++ callable cannot be compared, so the id
// is what names the handler). A handler registered for an owner component hears only while its
// owner is active and enabled: a message fired at a closed (inactive) window is dropped, and the
// handler of a destroyed owner is removed at the next firing.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UIEvent.h"
#include "game/ui/UIMessage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace UIFrameWork {

// An enumeration whose values have names: ToString(value) beside it.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    std::string(ToString(e));
};

class UIMessageManager {
public:
    using UIMessageEvent = engine::UIEvent<const UIMessage&>;
    using Handler = UIMessageEvent::Listener;
    using MessageList = std::vector<std::shared_ptr<UIMessage>>;

    // ---- events ----
    // Creates the event when it has none, then adds the handler; returns the handler's id.
    static int RegisterMessageHandler(const std::string& eventName, Handler handler);
    static int RegisterMessageHandler(const std::string& eventName, const engine::Component& owner, Handler handler);
    static void RemoveMessageHandler(const std::string& eventName, int handlerId);
    static void RemoveMessageEvent(const std::string& eventName);
    static void RemoveAllMessageEvent();
    // Calls the event's handlers now, in the order they were added; nothing when nobody registered.
    static void FireMessageEvent(const std::string& messageName, const UIMessage& message);

    // ---- mailboxes ----
    static void AddMessage(const std::string& name, std::shared_ptr<UIMessage> message);
    static void RemoveMessage(const std::string& name);
    // Removes the first occurrence of that very message; the mailbox stays, even when empty.
    static void RemoveMessage(const std::string& name, const std::shared_ptr<UIMessage>& message);
    static void RemoveAllMessage();
    // The mailbox's own (live) list, or none when the mailbox does not exist.
    static bool GetMessage(const std::string& name, MessageList*& list);
    static bool ContainsMessage(const std::string& name);
    static int GetMessageCount(const std::string& name);

    template <NamedEnum E> static void AddMessage(E name, std::shared_ptr<UIMessage> message) {
        AddMessage(std::string(ToString(name)), std::move(message));
    }
    template <NamedEnum E> static void RemoveMessage(E name) { RemoveMessage(std::string(ToString(name))); }
    template <NamedEnum E> static void RemoveMessage(E name, const std::shared_ptr<UIMessage>& message) {
        RemoveMessage(std::string(ToString(name)), message);
    }
    template <NamedEnum E> static bool GetMessage(E name, MessageList*& list) {
        return GetMessage(std::string(ToString(name)), list);
    }
    template <NamedEnum E> static bool ContainsMessage(E name) { return ContainsMessage(std::string(ToString(name))); }
    template <NamedEnum E> static int GetMessageCount(E name) { return GetMessageCount(std::string(ToString(name))); }

private:
    // Created on first use, kept for the run.
    static std::map<std::string, UIMessageEvent>& UIMessageEventDic();
    static std::map<std::string, MessageList>& MessagesDic();
};

} // namespace UIFrameWork
