#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {
// Notes what the pointer, keys and text looked like during each frame's Update.
class InputProbe : public Component {
public:
    std::vector<std::string> frames;
    void Update() override {
        std::string f;
        if (Input::GetMouseButtonDown()) f += "down ";
        if (Input::GetMouseButton()) f += "held ";
        if (Input::GetMouseButtonUp()) f += "up ";
        if (Input::GetKeyDown(Key::Backspace)) f += "backspace ";
        f += Input::State().textTyped;
        frames.push_back(f);
    }
};
} // namespace

TEST(InputTest, ScriptedInputLastsOneFrameExceptTheHeldPointer) {
    Runtime rt;
    auto* probe = Node::Create("probe")->AddComponent<InputProbe>();
    rt.RunFrames(1); // Start
    probe->frames.clear();

    rt.InjectPointerDown({10, 20});
    rt.InjectText("日本");
    rt.RunFrames(2);
    rt.InjectKey(Key::Backspace);
    rt.InjectPointerUp({10, 20});
    rt.RunFrames(2);
    EXPECT_EQ(probe->frames, (std::vector<std::string>{"down held 日本", "held ", "up backspace ", ""}));
    EXPECT_EQ(Input::PointerPosition(), (Vector2{10, 20}));
}

// Input hooks see the frame's pointer before its physics steps and its Updates, so that a touch is
// matched against the scene as it was drawn.
TEST(InputTest, InputHooksRunAfterTheEventsAndBeforeTheFrameMovesAnything) {
    Runtime rt;
    rt.SetManualDelta(1.0f / 60);
    std::vector<std::string> order;
    struct Updater : Component {
        std::vector<std::string>* order = nullptr;
        void Update() override { order->push_back("update"); }
    };
    Node::Create("updater")->AddComponent<Updater>()->order = &order;
    rt.RunFrames(1); // Start
    rt.AddHook(FrameHook::FixedStep, [&](float) { order.push_back("step"); });
    int hook = rt.AddHook(FrameHook::Input,
                          [&](float) { order.push_back(Input::GetMouseButtonDown() ? "input down" : "input"); });
    order.clear();
    rt.InjectPointerDown({10, 20});
    rt.RunFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"input down", "step", "update"}));
    rt.RemoveHook(hook);
    order.clear();
    rt.RunFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"step", "update"}));
}
