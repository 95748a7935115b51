// The animation controller component: plays the states of an AnimatorController on its node's
// subtree, moved by parameters and triggers, on scaled or real time (frame step 6).
//
// Entering a state starts its clip at time 0; a state whose clip has ended holds its last pose.
// Clip events call a named operation on the components of the animator's own node; operations
// are offered with TRAYFALL_ANIMATION_EVENT(Class, Method) in the class's .cpp. Re-enabling the
// node returns the animator to its default states with its parameters at their defaults.
#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AssetRef.h"
#include "engine/anim/EnumField.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

// A controller that does not load is a damaged asset: the animator would play nothing and send none
// of the events the game waits for.
template <> struct AssetIsRequired<AnimatorController> : std::true_type {};

enum class AnimatorUpdateMode { Normal, AnimatePhysics, UnscaledTime };
TRAYFALL_ENUM_FIELD(AnimatorUpdateMode, "Normal", "AnimatePhysics", "UnscaledTime")

struct AnimatorStateInfo {
    std::string name;
    float length = 0;         // seconds of one pass at the state's speed (0 without a clip)
    float normalizedTime = 0; // passes played (1 at the end of a non-looping clip)
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

class Animator : public Component {
public:
    AssetRef<AnimatorController> controller;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    float speed = 1;

    std::string TypeName() const override { return "Animator"; }

    const std::vector<AnimatorControllerParameter>& Parameters() const;
    bool HasParameter(std::string_view name, AnimatorControllerParameterType type) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // Jumps to a state at once (normalised time, 0 for its start).
    void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0);
    // Advances by `deltaTime` seconds now (the frame calls it with the time of its update mode).
    void Advance(float deltaTime);
    // Returns to the default states and parameter defaults, and finds the animated nodes again.
    void Rebind();

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Binding {
        int curve;
        std::function<void(const Vector4&)> set;
    };
    struct LayerState {
        int state = -1;
        float time = 0; // seconds into the state
        std::shared_ptr<AnimationClip> boundClip;
        std::vector<Binding> bindings;
    };
    void Enter(LayerState& ls, int layer, int state, float time);
    void Bind(LayerState& ls, const AnimationClip& clip);
    void Sample(LayerState& ls, float time);
    void FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom);
    bool ConditionsHold(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    int ParamIndex(std::string_view name, const char* op) const;
    void EnsureController();

    std::shared_ptr<AnimatorController> bound_;
    std::vector<float> values_;
    std::vector<LayerState> layers_;
    int hook_ = 0;
};

// Property setters for clip curves: a binder turns (node, property) into a setter of up to four
// values, or declines. The engine binds "position", "scale", "euler", "active" and "Type.field";
// the UI toolkit adds its own.
namespace AnimationBindings {
using Setter = std::function<void(const Vector4&)>;
using Getter = std::function<Vector4()>;
struct Access {
    Getter get;
    Setter set;
};
using Binder = std::function<bool(Node& target, std::string_view property, Access& out)>;
void AddBinder(Binder binder);
// Binds `property` ("scale.x", "color", ...) on `target`; false when nothing knows it.
bool Bind(Node& target, std::string_view property, int dims, Setter& out);
} // namespace AnimationBindings

// Named operations that clip events call on components.
namespace AnimationEvents {
struct Entry {
    std::function<bool(Component&, const AnimationEvent&)> call; // false when the component is not the class
};
void Register(std::string name, Entry entry);
// Calls `event` on every component of `node` that offers it; returns how many did.
int Dispatch(Node& node, const AnimationEvent& event);

template <class T> void Register(std::string name, void (T::*method)()) {
    Register(std::move(name), Entry{[method](Component& c, const AnimationEvent&) {
                 auto* t = dynamic_cast<T*>(&c);
                 if (!t)
                     return false;
                 (t->*method)();
                 return true;
             }});
}
template <class T> void Register(std::string name, void (T::*method)(const AnimationEvent&)) {
    Register(std::move(name), Entry{[method](Component& c, const AnimationEvent& e) {
                 auto* t = dynamic_cast<T*>(&c);
                 if (!t)
                     return false;
                 (t->*method)(e);
                 return true;
             }});
}
} // namespace AnimationEvents

} // namespace engine

#define TRAYFALL_ANIMATION_EVENT(Class, Method)                                                                        \
    static const bool trayfallAnimationEvent_##Class##_##Method = [] {                                                 \
        ::engine::AnimationEvents::Register<Class>(#Method, &Class::Method);                                           \
        return true;                                                                                                   \
    }()
