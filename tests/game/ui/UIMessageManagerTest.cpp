/*
 * Exercises the static UIMessageManager from its two sides: handlers registered under an event
 * name, which run while that name is fired, and mailboxes, which keep shared messages under a name
 * until they are removed. The two sides are cleared by separate calls. Because the manager is
 * reached through static calls alone, what one test leaves behind would be met by the next, so the
 * fixture empties both sides after each test.
 */
#include "game/ui/UIMessageManager.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UIFrameWork::UIMessage;
using UIFrameWork::UIMessageManager;

namespace mailbox {
enum class Box { Rewards, Mail };
// Sits in the namespace of Box so that argument-dependent lookup finds it from code outside. The
// text it returns is the mailbox name that the enumeration test below also uses as a plain string.
const char* ToString(Box b) {
    return b == Box::Rewards ? "Rewards" : "Mail";
}
} // namespace mailbox

namespace {

// Being a component gives a handler an owner whose node can be deactivated or destroyed.
struct Listener : engine::Component {
    std::vector<std::string> heard;
};

class UIMessageManagerTest : public ::testing::Test {
protected:
    // Handlers here capture locals of the test body by reference, and those are gone once the body
    // returns, so the handlers must be dropped before anything fires again. This runs before rt is
    // destroyed.
    void TearDown() override {
        UIMessageManager::RemoveAllMessageEvent();
        UIMessageManager::RemoveAllMessage();
    }
    engine::Runtime rt;
};

TEST_F(UIMessageManagerTest, HandlersHearFiredEventsInOrderUntilRemoved) {
    std::vector<std::string> heard;
    UIMessageManager::FireMessageEvent("coins", UIMessage("nobody", 0)); // nobody registered: nothing
    // The returned id is kept because removing a single handler takes the event name and the id
    // together.
    int first = UIMessageManager::RegisterMessageHandler("coins", [&](const UIMessage& m) {
        heard.push_back("first " + m.Name() + " " + std::to_string(m.ContentAs<int>()));
    });
    UIMessageManager::RegisterMessageHandler("coins",
                                             [&](const UIMessage& m) { heard.push_back("second " + m.Name()); });
    UIMessageManager::FireMessageEvent("coins", UIMessage("gain", 40));
    UIMessageManager::FireMessageEvent("stars", UIMessage("gain", 1));
    EXPECT_EQ(heard, (std::vector<std::string>{"first gain 40", "second gain"}));

    // Only the first handler goes: "spend" adds one entry to the two already heard, making three.
    // An unknown event name is accepted and changes nothing.
    UIMessageManager::RemoveMessageHandler("coins", first);
    UIMessageManager::RemoveMessageHandler("no such event", first);
    UIMessageManager::FireMessageEvent("coins", UIMessage("spend", 5));
    EXPECT_EQ(heard.back(), "second spend");
    EXPECT_EQ(heard.size(), 3u);

    UIMessageManager::RemoveMessageEvent("coins");
    UIMessageManager::FireMessageEvent("coins", UIMessage("spend", 5));
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(UIMessageManagerTest, AHandlerMayDropItsOwnEventWhileItRuns) {
    int calls = 0;
    UIMessageManager::RegisterMessageHandler("close", [&](const UIMessage&) {
        ++calls;
        // Drops the registration of the very handler that is running, and of the one still waiting
        // its turn. The second must still run, so calls goes from 1 to 2; the next firing then
        // finds nobody.
        UIMessageManager::RemoveAllMessageEvent();
    });
    UIMessageManager::RegisterMessageHandler("close", [&](const UIMessage&) { ++calls; });
    UIMessageManager::FireMessageEvent("close", UIMessage("now", {}));
    EXPECT_EQ(calls, 2) << "the firing finishes with the handlers it started with";
    UIMessageManager::FireMessageEvent("close", UIMessage("now", {}));
    EXPECT_EQ(calls, 2);
}

TEST_F(UIMessageManagerTest, MessagesToAClosedOrDestroyedWindowAreDropped) {
    engine::Node* window = engine::Node::Create("ShopWindow");
    auto* listener = window->AddComponent<Listener>();
    // Passing the listener ties the handler to that component. The lambda holds a bare pointer, so
    // this tie is what keeps it from running after the component is destroyed.
    UIMessageManager::RegisterMessageHandler("refresh", *listener,
                                             [listener](const UIMessage& m) { listener->heard.push_back(m.Name()); });
    UIMessageManager::FireMessageEvent("refresh", UIMessage("open", {}));
    // A message fired while the node is inactive is lost, not queued: "closed" never arrives
    // later. The registration itself survives, so "reopened" is heard without registering again.
    window->SetActive(false); // the window closed
    UIMessageManager::FireMessageEvent("refresh", UIMessage("closed", {}));
    window->SetActive(true);
    UIMessageManager::FireMessageEvent("refresh", UIMessage("reopened", {}));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"open", "reopened"}));

    // From here listener dangles and must not be read. Firing twice also covers a firing that
    // comes after the one that first met the dead owner.
    rt.DestroyImmediate(window);
    UIMessageManager::FireMessageEvent("refresh", UIMessage("gone", {})); // does not reach freed memory
    UIMessageManager::FireMessageEvent("refresh", UIMessage("gone again", {}));
}

TEST_F(UIMessageManagerTest, MailboxesKeepMessagesOldestFirstAndStayWhenEmptied) {
    auto a = std::make_shared<UIMessage>("a", 1);
    auto b = std::make_shared<UIMessage>("b", 2);
    // Same name and content as a, but a separate object, to show that removal goes by identity.
    auto lookalike = std::make_shared<UIMessage>("a", 1);
    EXPECT_FALSE(UIMessageManager::ContainsMessage("box"));
    EXPECT_EQ(UIMessageManager::GetMessageCount("box"), 0);
    UIMessageManager::MessageList* list = nullptr;
    EXPECT_FALSE(UIMessageManager::GetMessage("box", list));
    EXPECT_EQ(list, nullptr);

    UIMessageManager::AddMessage("box", a);
    UIMessageManager::AddMessage("box", b);
    UIMessageManager::AddMessage("box", a);
    ASSERT_TRUE(UIMessageManager::GetMessage("box", list));
    EXPECT_EQ(*list, (UIMessageManager::MessageList{a, b, a}));

    UIMessageManager::RemoveMessage("box", lookalike); // an equal message is not that message
    // One call takes out one entry, the oldest match: a, b, a becomes b, a.
    UIMessageManager::RemoveMessage("box", a);
    EXPECT_EQ(*list, (UIMessageManager::MessageList{b, a})) << "the list is the live mailbox";
    UIMessageManager::RemoveMessage("box", b);
    UIMessageManager::RemoveMessage("box", a);
    // Removing messages one by one leaves an empty mailbox behind; only removing by name alone
    // makes it vanish. After that call list is no longer read.
    EXPECT_TRUE(UIMessageManager::ContainsMessage("box"));
    EXPECT_EQ(UIMessageManager::GetMessageCount("box"), 0);

    UIMessageManager::RemoveMessage("box");
    EXPECT_FALSE(UIMessageManager::ContainsMessage("box"));
    UIMessageManager::RemoveMessage("never made", a); // nothing happens
}

TEST_F(UIMessageManagerTest, AnEnumerationValueAndItsNameAddressTheSameMailbox) {
    auto m = std::make_shared<UIMessage>("chest", std::string("gold"));
    UIMessageManager::AddMessage(mailbox::Box::Rewards, m);
    EXPECT_TRUE(UIMessageManager::ContainsMessage("Rewards"));
    // The same message may be stored twice, once through each form of the name, giving a count of
    // 2; removing it once leaves 1.
    UIMessageManager::AddMessage("Rewards", m);
    EXPECT_EQ(UIMessageManager::GetMessageCount(mailbox::Box::Rewards), 2);
    UIMessageManager::MessageList* list = nullptr;
    ASSERT_TRUE(UIMessageManager::GetMessage(mailbox::Box::Rewards, list));
    EXPECT_EQ(list->front()->ContentAs<std::string>(), "gold");
    UIMessageManager::RemoveMessage(mailbox::Box::Rewards, m);
    EXPECT_EQ(UIMessageManager::GetMessageCount("Rewards"), 1);
    EXPECT_FALSE(UIMessageManager::ContainsMessage(mailbox::Box::Mail));
    UIMessageManager::RemoveMessage(mailbox::Box::Rewards);
    EXPECT_FALSE(UIMessageManager::ContainsMessage("Rewards"));
    UIMessageManager::AddMessage(mailbox::Box::Mail, m);
    UIMessageManager::RemoveAllMessage();
    EXPECT_FALSE(UIMessageManager::ContainsMessage(mailbox::Box::Mail));
}

} // namespace
