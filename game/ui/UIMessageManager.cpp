/*
 * Keeps two independent static maps keyed by name: events, whose handlers are called at once by a
 * firing, and mailboxes, whose messages stay until someone removes them. Firing leaves nothing
 * behind for later handlers, and adding to a mailbox calls nobody. Lookups go through find, so
 * asking about an unknown name does not create an entry; registering a handler or adding a message
 * does.
 */
#include "game/ui/UIMessageManager.h"

#include <algorithm>

namespace UIFrameWork {

std::map<std::string, UIMessageManager::UIMessageEvent>& UIMessageManager::UIMessageEventDic() {
    static std::map<std::string, UIMessageEvent> events;
    return events;
}

std::map<std::string, UIMessageManager::MessageList>& UIMessageManager::MessagesDic() {
    static std::map<std::string, MessageList> mailboxes;
    return mailboxes;
}

int UIMessageManager::RegisterMessageHandler(const std::string& eventName, Handler handler) {
    return UIMessageEventDic()[eventName].AddListener(std::move(handler));
}

int UIMessageManager::RegisterMessageHandler(const std::string& eventName, const engine::Component& owner,
                                             Handler handler) {
    // The handler needs its own id to remove itself, but the id exists only once registration
    // returns. The shared int starts at 0, is captured by the lambda and is filled in afterwards,
    // so both see the same value.
    auto id = std::make_shared<int>(0);
    engine::Ref<const engine::Component> ref(&owner);
    *id = RegisterMessageHandler(eventName, [eventName, ref, id, handler = std::move(handler)](const UIMessage& m) {
        if (!ref) {
            RemoveMessageHandler(eventName, *id);
            return;
        }
        // An inactive owner only misses this message; its handler stays registered and hears again
        // once the owner is enabled.
        if (ref->IsActiveAndEnabled() && handler)
            handler(m);
    });
    return *id;
}

void UIMessageManager::RemoveMessageHandler(const std::string& eventName, int handlerId) {
    auto& events = UIMessageEventDic();
    if (auto it = events.find(eventName); it != events.end())
        it->second.RemoveListener(handlerId);
}

void UIMessageManager::RemoveMessageEvent(const std::string& eventName) {
    UIMessageEventDic().erase(eventName);
}

void UIMessageManager::RemoveAllMessageEvent() {
    UIMessageEventDic().clear();
}

void UIMessageManager::FireMessageEvent(const std::string& messageName, const UIMessage& message) {
    auto& events = UIMessageEventDic();
    auto it = events.find(messageName);
    if (it == events.end())
        return;
    // A copy: a handler may drop the event (or all of them) while it runs.
    UIMessageEvent event = it->second;
    event.Invoke(message);
}

// Nothing is compared on the way in: adding the same message twice stores it twice and counts as
// two.
void UIMessageManager::AddMessage(const std::string& name, std::shared_ptr<UIMessage> message) {
    MessagesDic()[name].push_back(std::move(message));
}

void UIMessageManager::RemoveMessage(const std::string& name) {
    MessagesDic().erase(name);
}

void UIMessageManager::RemoveMessage(const std::string& name, const std::shared_ptr<UIMessage>& message) {
    auto& mailboxes = MessagesDic();
    auto it = mailboxes.find(name);
    if (it == mailboxes.end())
        return;
    auto& list = it->second;
    // With a, b, a in the mailbox, removing a leaves b, a.
    if (auto at = std::find(list.begin(), list.end(), message); at != list.end())
        list.erase(at);
}

void UIMessageManager::RemoveAllMessage() {
    MessagesDic().clear();
}

// The pointer leads into the map itself. Adding other mailboxes does not move it, but removing
// this mailbox by name, or all of them, leaves it dangling, so don't keep it across such calls.
bool UIMessageManager::GetMessage(const std::string& name, MessageList*& list) {
    auto& mailboxes = MessagesDic();
    auto it = mailboxes.find(name);
    list = it == mailboxes.end() ? nullptr : &it->second;
    return list != nullptr;
}

// Tells whether the mailbox exists, not whether it holds anything: after its last message is
// removed singly this is still true while GetMessageCount gives 0.
bool UIMessageManager::ContainsMessage(const std::string& name) {
    return MessagesDic().count(name) != 0;
}

int UIMessageManager::GetMessageCount(const std::string& name) {
    auto& mailboxes = MessagesDic();
    auto it = mailboxes.find(name);
    return it == mailboxes.end() ? 0 : static_cast<int>(it->second.size());
}

} // namespace UIFrameWork
