/*
 * Plays controllers on a node: each frame it picks transitions, moves every layer's clock on,
 * writes the curve values to the node tree and fires clip events. Binders turn a property name
 * into get and set functions, and event entries turn a function name into a call on a component;
 * both sit in process-wide tables that other modules can add to. An Animator hooks into the frame
 * when enabled, and Advance then leads through Enter, Sample and FireEvents. EnsureController
 * keeps the parameter values and layer states in step with the assigned controller, so they can be
 * used before the first frame. Event handlers may disable or destroy the Animator, so the code
 * checks for that after each call that can fire events.
 */
#include "engine/anim/Animator.h"

#include "engine/core/Motion.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

#include <cmath>
#include <map>

namespace engine {

// ---- property bindings ---------------------------------------------------------------------

namespace {

// The list lives inside a function so that it exists on first use. Binders are added by static
// initialisers, and their order across source files is not fixed.
std::vector<AnimationBindings::Binder>& Binders() {
    static std::vector<AnimationBindings::Binder> list;
    return list;
}

Vector4 V4(Vector3 v) {
    return {v.x, v.y, v.z, 0};
}
Vector3 V3(const Vector4& v) {
    return {v.x, v.y, v.z};
}
// Returns a reference so that callers can overwrite one component. An index other than 0, 1 or 2
// means w.
float& At(Vector4& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}

// Position and colour letters share the same slots, so ".g" and ".y" both mean index 1. -1 marks a
// letter that is not a component.
int ComponentIndex(char c) {
    switch (c) {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// Knows the transform properties, the active flag and the number fields of registered components.
// It returns false for other names, so that the next binder is asked. The closures hold Refs and
// test them before use, so a binding may outlive its node or component.
bool CoreBinder(Node& n, std::string_view p, AnimationBindings::Access& out) {
    Ref<Node> ref(&n);
    if (p == "position") {
        out.get = [ref] { return ref ? V4(ref->GetTransform().LocalPosition()) : Vector4{}; };
        out.set = [ref](const Vector4& v) {
            if (ref)
                ref->GetTransform().SetLocalPosition(V3(v));
        };
        return true;
    }
    if (p == "scale") {
        out.get = [ref] { return ref ? V4(ref->GetTransform().LocalScale()) : Vector4{}; };
        out.set = [ref](const Vector4& v) {
            if (ref)
                ref->GetTransform().SetLocalScale(V3(v));
        };
        return true;
    }
    if (p == "euler") {
        // Kept beside the node: euler angles read back from a rotation are not the ones written.
        auto last = std::make_shared<Vector3>(n.GetTransform().LocalEulerAngles());
        out.get = [last] { return V4(*last); };
        out.set = [ref, last](const Vector4& v) {
            *last = V3(v);
            if (ref)
                ref->GetTransform().SetLocalEulerAngles(*last);
        };
        return true;
    }
    if (p == "active") {
        out.get = [ref] { return Vector4{ref && ref->ActiveSelf() ? 1.0f : 0.0f, 0, 0, 0}; };
        out.set = [ref](const Vector4& v) {
            // Curve values are floats, so 0.5 is the cut between off and on.
            if (ref)
                ref->SetActive(v.x >= 0.5f);
        };
        return true;
    }
    // "Type.field": a number (or list of numbers) field of a registered component.
    size_t dot = p.find('.');
    if (dot == std::string_view::npos)
        return false;
    // The name is split at its first dot, so "Image.color.r" asks for a field "color.r". If there
    // is none, this binder declines, and AnimationBindings::Bind tries again without the ".r".
    const ComponentType* type = ComponentRegistry::Get().Find(p.substr(0, dot));
    if (!type)
        return false;
    std::string fieldName(p.substr(dot + 1));
    const ComponentType::Field* field = nullptr;
    for (auto& f : type->AllFields())
        if (f.name == fieldName)
            field = &f;
    if (!field)
        return false;
    Component* comp = nullptr;
    // The component's type must match exactly; a derived class does not count. If the node has
    // several of that type, the last one is animated.
    for (auto& c : n.Components())
        if (std::type_index(typeid(*c)) == type->type)
            comp = c.get();
    if (!comp)
        return false;
    Ref<Component> cref(comp);
    auto fieldCopy = *field;
    // Reads the field through its serialiser, so one path serves all field types. A number or bool
    // lands in x, a list in up to four components, and anything else reads as zeros.
    out.get = [cref, fieldCopy, ref] {
        Vector4 v{};
        if (!cref)
            return v;
        SerializeContext ctx(ref.Get());
        Json j = fieldCopy.write(*cref, ctx);
        if (j.is_number())
            v.x = j.get<float>();
        else if (j.is_boolean())
            v.x = j.get<bool>() ? 1.0f : 0.0f;
        else if (j.is_array())
            for (size_t i = 0; i < j.size() && i < 4; ++i)
                if (j[i].is_number())
                    At(v, static_cast<int>(i)) = j[i].get<float>();
        return v;
    };
    out.set = [cref, fieldCopy, ref](const Vector4& v) {
        if (!cref || !ref)
            return;
        SerializeContext sctx(ref.Get());
        // The present value is read first only to learn its JSON shape, so that the new value is
        // written in the same one. A bool field is cut at 0.5 and an integer field rounded, so 2.6
        // is stored as 3.
        Json now = fieldCopy.write(*cref, sctx);
        Json j;
        if (now.is_array()) {
            j = Json::array();
            Vector4 copy = v;
            for (size_t i = 0; i < now.size() && i < 4; ++i)
                j.push_back(At(copy, static_cast<int>(i)));
        } else if (now.is_boolean()) {
            j = v.x >= 0.5f;
        } else if (now.is_number_integer()) {
            j = static_cast<int>(std::lround(v.x));
        } else {
            j = v.x;
        }
        InstantiateContext ctx(ref.Get());
        // A value the field refuses is logged and goes no further, so the remaining curves of the
        // clip are still applied.
        try {
            fieldCopy.read(*cref, j, ctx, "Animator");
        } catch (const PrefabError& e) {
            Log::Error(std::string("Animator::Sample(): ") + e.what());
        }
    };
    return true;
}

const bool coreBinder = [] {
    AnimationBindings::AddBinder(CoreBinder);
    return true;
}();

struct EventTable {
    // A multimap, because several component types may answer to the same function name.
    std::multimap<std::string, AnimationEvents::Entry, std::less<>> entries;
};
EventTable& Events() {
    static EventTable t;
    return t;
}

} // namespace

void AnimationBindings::AddBinder(Binder binder) {
    // Later binders go first, so a module may refine a property the core also knows.
    Binders().insert(Binders().begin(), std::move(binder));
}

// Tries the full name with each binder first, and only then splits off a one-letter suffix. A
// module can therefore claim a dotted name as a property of its own. If it returns false, out has
// not been set.
bool AnimationBindings::Bind(Node& target, std::string_view property, int dims, Setter& out) {
    Access whole;
    for (auto& b : Binders())
        if (b(target, property, whole)) {
            Setter set = whole.set;
            Getter get = whole.get;
            // Three or more values, or a property that cannot be read, go straight to the setter.
            // Fewer values are merged into the current ones at each call: [0.5, 0.5] on a scale of
            // (1, 1, 1) gives (0.5, 0.5, 1), and a z changed elsewhere in the meantime survives.
            if (dims >= 3 || !get) {
                out = set;
            } else {
                // Fewer values than the property has: keep the rest as they are.
                out = [set, get, dims](const Vector4& v) {
                    Vector4 now = get();
                    Vector4 copy = v;
                    for (int i = 0; i < dims; ++i)
                        At(now, i) = At(copy, i);
                    set(now);
                };
                if (dims == 1)
                    out = [set, get](const Vector4& v) {
                        Vector4 now = get();
                        now.x = v.x;
                        set(now);
                    };
            }
            return true;
        }
    size_t dot = property.rfind('.');
    // True only when exactly one character follows the last dot: in "scale.x" the dot is at 5 and
    // the size is 7.
    if (dot != std::string_view::npos && dot + 2 == property.size()) {
        int index = ComponentIndex(property.back());
        Access base;
        if (index >= 0)
            for (auto& b : Binders())
                if (b(target, property.substr(0, dot), base) && base.get) {
                    // The setter takes the whole property, so one component is changed by reading,
                    // replacing and writing back. That is why a binder without a getter is passed
                    // over here. Only the first value of the curve's keys is used.
                    Setter set = base.set;
                    Getter get = base.get;
                    out = [set, get, index](const Vector4& v) {
                        Vector4 now = get();
                        At(now, index) = v.x;
                        set(now);
                    };
                    return true;
                }
    }
    return false;
}

void AnimationEvents::Register(std::string name, Entry entry) {
    Events().entries.emplace(std::move(name), std::move(entry));
}

// Offers the event to the node's own components, not to its children. It returns how many took it,
// and FireEvents reports an event that nobody took.
int AnimationEvents::Dispatch(Node& node, const AnimationEvent& event) {
    auto [lo, hi] = Events().entries.equal_range(event.function);
    if (lo == hi)
        return 0;
    // The components are copied into Refs first, because a handler may add or remove components
    // while the calls are running.
    std::vector<Ref<Component>> comps;
    for (auto& c : node.Components())
        comps.emplace_back(c.get());
    int called = 0;
    for (auto& ref : comps) {
        Component* c = ref.Get();
        if (!c || c->IsDestroying())
            continue;
        // Entries are tried until one accepts the component, so a component receives an event at
        // most once even if several entries would fit.
        for (auto it = lo; it != hi; ++it)
            if (it->second.call(*c, event)) {
                ++called;
                break;
            }
    }
    return called;
}

// ---- Animator ------------------------------------------------------------------------------

void Animator::EnsureController() {
    // Compares the assigned controller with the one in use and does nothing if they are the same.
    // After a change, all parameter values and layer states start afresh, which is why the methods
    // that use them call this first.
    std::shared_ptr<AnimatorController> c = controller;
    if (c == bound_)
        return;
    bound_ = c;
    values_.clear();
    layers_.clear();
    if (!bound_)
        return;
    for (auto& p : bound_->parameters) {
        // Values of all four types are kept as floats in one list, in parameter order. A trigger
        // starts at 0 whatever its default says.
        float v = p.type == AnimatorControllerParameterType::Float  ? p.defaultFloat
                  : p.type == AnimatorControllerParameterType::Int  ? static_cast<float>(p.defaultInt)
                  : p.type == AnimatorControllerParameterType::Bool ? (p.defaultBool ? 1.0f : 0.0f)
                                                                    : 0.0f;
        values_.push_back(v);
    }
    // The layers are only made here. Advance enters the default state of a layer whose state is
    // still negative.
    layers_.resize(bound_->layers.size());
}

void Animator::Rebind() {
    // Forgetting the controller makes EnsureController see a change, so parameters return to their
    // defaults and pending triggers are dropped.
    bound_.reset();
    EnsureController();
}

// Reads the assigned controller directly and sets nothing up. The static empty list gives the
// reference something to refer to when there is no controller.
const std::vector<AnimatorControllerParameter>& Animator::Parameters() const {
    static const std::vector<AnimatorControllerParameter> none;
    std::shared_ptr<AnimatorController> c = controller;
    return c ? c->parameters : none;
}

// The type has to match as well as the name. Unlike the setters this logs nothing, so it suits a
// caller that only wants to ask.
bool Animator::HasParameter(std::string_view name, AnimatorControllerParameterType type) const {
    for (auto& p : Parameters())
        if (p.name == name && p.type == type)
            return true;
    return false;
}

// The common way in for setters and getters. It makes sure the value list fits the current
// controller and logs an unknown name with the calling method in op. On -1 setters do nothing and
// getters give false or 0.
int Animator::ParamIndex(std::string_view name, const char* op) const {
    const_cast<Animator*>(this)->EnsureController();
    int i = bound_ ? bound_->FindParameter(name) : -1;
    if (i < 0)
        Log::Error(std::string("Animator::") + op + "(): \"" + GetNode().Name() + "\" has no parameter \"" +
                   std::string(name) + "\"");
    return i;
}

void Animator::SetTrigger(std::string_view name) {
    // The trigger stays set over several updates until a transition that uses it is taken,
    // ResetTrigger clears it, or the Animator is rebound.
    if (int i = ParamIndex(name, "SetTrigger"); i >= 0)
        values_[static_cast<size_t>(i)] = 1;
}
void Animator::ResetTrigger(std::string_view name) {
    if (int i = ParamIndex(name, "ResetTrigger"); i >= 0)
        values_[static_cast<size_t>(i)] = 0;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (int i = ParamIndex(name, "SetBool"); i >= 0)
        values_[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
    int i = ParamIndex(name, "GetBool");
    return i >= 0 && values_[static_cast<size_t>(i)] >= 0.5f;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (int i = ParamIndex(name, "SetFloat"); i >= 0)
        values_[static_cast<size_t>(i)] = value;
}
float Animator::GetFloat(std::string_view name) const {
    int i = ParamIndex(name, "GetFloat");
    return i >= 0 ? values_[static_cast<size_t>(i)] : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    // A float holds whole numbers exactly up to 16777216; larger ones may be rounded.
    if (int i = ParamIndex(name, "SetInteger"); i >= 0)
        values_[static_cast<size_t>(i)] = static_cast<float>(value);
}
int Animator::GetInteger(std::string_view name) const {
    int i = ParamIndex(name, "GetInteger");
    return i >= 0 ? static_cast<int>(std::lround(values_[static_cast<size_t>(i)])) : 0;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    const_cast<Animator*>(this)->EnsureController();
    if (!bound_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size())
        return info;
    const LayerState& ls = layers_[static_cast<size_t>(layer)];
    const auto& l = bound_->layers[static_cast<size_t>(layer)];
    // Before the first update no state has been entered, so the default state is reported, at the
    // layer's current time.
    int s = ls.state >= 0 ? ls.state : l.defaultState;
    const AnimatorState& st = l.states[static_cast<size_t>(s)];
    info.name = st.name;
    if (st.clip) {
        float rate = std::fabs(st.speed * speed);
        // The length is in playing time: a clip of 0.5 at state speed 2 and Animator speed 1 takes
        // 0.25. At a speed close to 0 the plain clip length is given, which avoids a division by
        // zero.
        info.length = rate > 1e-6f ? st.clip->length / rate : st.clip->length;
        info.loop = st.clip->loop;
        // Not wrapped, so 2.5 on a looping clip means halfway through the third pass. A clip of
        // zero length counts as finished.
        info.normalizedTime = st.clip->length > 0 ? ls.time / st.clip->length : 1.0f;
    }
    return info;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    EnsureController();
    if (!bound_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size())
        return;
    const auto& l = bound_->layers[static_cast<size_t>(layer)];
    int s = l.FindState(stateName);
    if (s < 0) {
        Log::Error("Animator::Play(): \"" + GetNode().Name() + "\" has no state \"" + std::string(stateName) + "\"");
        return;
    }
    const auto& clip = l.states[static_cast<size_t>(s)].clip;
    // Enter takes clip time, so the share is scaled: 0.5 of a clip of 0.35 starts at 0.175. The
    // state is entered at once, and events may fire before Play returns.
    Enter(layers_[static_cast<size_t>(layer)], layer, s, clip ? normalizedTime * clip->length : 0);
}

// Switches a layer to a state and applies its pose immediately, so that no frame shows the old
// one. Handlers called from here may destroy the Animator, so callers must check before touching
// members again.
void Animator::Enter(LayerState& ls, int layer, int state, float time) {
    ls.state = state;
    ls.time = time;
    const auto& st = bound_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
    if (st.clip) {
        // Re-entering a state, or moving to one with the same clip, keeps the bindings and saves
        // the node and property lookups.
        if (ls.boundClip != st.clip)
            Bind(ls, *st.clip);
        // This has to be set before Sample, which takes its curves from boundClip. The pose is
        // applied before the events, so a handler sees the node as the clip has it.
        ls.boundClip = st.clip;
        Sample(ls, time);
        FireEvents(*st.clip, time, time, true);
    } else {
        ls.boundClip.reset();
        ls.bindings.clear();
    }
}

// Resolves each curve to a node and a setter once, so that sampling needs no lookups by name. A
// curve that cannot be resolved is logged and left out, and the others still play.
void Animator::Bind(LayerState& ls, const AnimationClip& clip) {
    ls.bindings.clear();
    for (size_t i = 0; i < clip.curves.size(); ++i) {
        const auto& c = clip.curves[i];
        Node* target = c.path.empty() ? &GetNode() : GetNode().Find(c.path);
        if (!target) {
            Log::Error("Animator::Bind(): \"" + GetNode().Name() + "\" has no node \"" + c.path + "\" for the curve " +
                       c.property);
            continue;
        }
        AnimationBindings::Setter set;
        if (!AnimationBindings::Bind(*target, c.property, c.dims, set)) {
            Log::Error("Animator::Bind(): \"" + GetNode().Name() + "\" cannot animate " + c.property + " of \"" +
                       c.path + "\"");
            continue;
        }
        // The curve's index is stored with the setter because skipped curves make positions in the
        // two lists differ.
        ls.bindings.push_back({static_cast<int>(i), std::move(set)});
    }
}

void Animator::Sample(LayerState& ls, float time) {
    if (!ls.boundClip)
        return;
    const AnimationClip& clip = *ls.boundClip;
    float t = time;
    // The layer's clock runs on without wrapping, so it is folded here: a looping clip of length 2
    // at time 5.5 is sampled at 1.5. Other clips hold their last pose after the end and their
    // first before the start.
    if (clip.loop && clip.length > 0)
        t = std::fmod(std::max(0.0f, time), clip.length);
    else
        t = std::min(std::max(0.0f, time), clip.length);
    for (auto& b : ls.bindings)
        b.set(clip.curves[static_cast<size_t>(b.curve)].Evaluate(t));
}

// Fires the events after from and up to and including to, so that steps laid end to end fire an
// event once. includeFrom adds those at from itself. A backward step fires nothing.
void Animator::FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom) {
    if (clip.events.empty())
        return;
    // Handles one stretch within a single pass. False tells the caller to stop, because a handler
    // has disabled or destroyed the Animator.
    auto fire = [&](float a, float b, bool inclusive) {
        for (auto& e : clip.events)
            if ((inclusive ? e.time >= a : e.time > a) && e.time <= b) {
                // Taken before the call, since after it this may no longer exist.
                Ref<Animator> self(this);
                if (AnimationEvents::Dispatch(GetNode(), e) == 0)
                    Log::Error("Animator::FireEvents(): the event \"" + e.function + "\" has no receiver on \"" +
                               GetNode().Name() + "\"");
                if (!self || !self->IsActiveAndEnabled())
                    return false; // the event switched us off
            }
        return true;
    };
    if (!clip.loop || clip.length <= 0) {
        // The end is cut to the clip length while the clock runs on. Once past the end, from is
        // greater than the cut end and nothing fires again.
        fire(from, std::min(to, std::max(clip.length, 0.0f)), includeFrom);
        return;
    }
    // A looping clip may wrap within one step: fire the pieces of each pass.
    float a = from;
    bool inclusive = includeFrom;
    // Each turn covers one pass, in times relative to that pass. With length 1, a step from 0.9 to
    // 2.2 fires 0.9 to 1, time 0, 0 to 1, time 0, and then 0 to 0.2.
    while (a < to) {
        float pass = std::floor(a / clip.length);
        float passEnd = (pass + 1) * clip.length;
        float b = std::min(to, passEnd);
        if (!fire(a - pass * clip.length, b - pass * clip.length, inclusive))
            return;
        a = b;
        // Events at time 0 of the next pass are fired separately below, so the next stretch must
        // leave out its start or they would fire twice.
        inclusive = false;
        if (b == passEnd) {
            if (!fire(-1.0f, 0.0f, true))
                return; // events at time 0 of the next pass
        }
    }
}

// All conditions must hold, and an empty list counts as holding. Triggers are only read here, so
// testing a transition that is not taken does not use them up.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    for (auto& c : t.conditions) {
        int i = bound_->FindParameter(c.parameter);
        if (i < 0)
            return false;
        float v = values_[static_cast<size_t>(i)];
        switch (c.mode) {
        case AnimatorCondition::Mode::If:
            if (v < 0.5f)
                return false;
            break;
        case AnimatorCondition::Mode::IfNot:
            if (v >= 0.5f)
                return false;
            break;
        case AnimatorCondition::Mode::Greater:
            if (!(v > c.threshold))
                return false;
            break;
        case AnimatorCondition::Mode::Less:
            if (!(v < c.threshold))
                return false;
            break;
        // The comparison is exact. That suits whole numbers set through SetInteger, while a
        // computed float may miss its threshold by a rounding error.
        case AnimatorCondition::Mode::Equals:
            if (v != c.threshold)
                return false;
            break;
        case AnimatorCondition::Mode::NotEqual:
            if (v == c.threshold)
                return false;
            break;
        }
    }
    return true;
}

// Clears only the triggers named by the transition that was taken; others stay set for a later
// update.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (auto& c : t.conditions) {
        int i = bound_->FindParameter(c.parameter);
        if (i >= 0 && bound_->parameters[static_cast<size_t>(i)].type == AnimatorControllerParameterType::Trigger)
            values_[static_cast<size_t>(i)] = 0;
    }
}

// One frame for all layers, in order. Each layer enters its default state if it has none, takes at
// most one transition, and then plays the state it is in.
void Animator::Advance(float deltaTime) {
    EnsureController();
    if (!bound_)
        return;
    if (bound_->decorative && Motion::Reduced()) {
        // A looping pulse stands still at its first pose while the player asks for less motion.
        for (LayerState& ls : layers_)
            if (ls.state >= 0 && ls.time != 0) {
                // The time check above lets the pose be written once and not every frame.
                // Parameters are left alone during this, so a trigger set meanwhile still waits
                // when motion returns.
                ls.time = 0;
                Sample(ls, 0);
            }
        return;
    }
    // Handlers run inside Enter and FireEvents and may destroy this component, so self is tested
    // after each of them before members are used again.
    Ref<Animator> self(this);
    for (size_t li = 0; li < layers_.size(); ++li) {
        LayerState& ls = layers_[li];
        const auto& layer = bound_->layers[li];
        if (ls.state < 0)
            Enter(ls, static_cast<int>(li), layer.defaultState, 0);
        if (!self || !IsActiveAndEnabled())
            return;
        // One transition per update: any-state transitions first, then the current state's.
        const AnimatorTransition* taken = nullptr;
        for (auto& t : layer.transitions) {
            if (t.from != -1)
                continue;
            // Without this, a bool that stays true would restart its state on every update and
            // keep it near its beginning.
            if (t.to == ls.state && !t.canTransitionToSelf)
                continue;
            if (ConditionsHold(t)) {
                taken = &t;
                break;
            }
        }
        if (!taken) {
            const auto& st = layer.states[static_cast<size_t>(ls.state)];
            float len = st.clip ? st.clip->length : 0;
            // A state without a clip, or with one of zero length, counts as finished. Otherwise
            // time 0.28 in a clip of 0.35 gives 0.8, too early for an exit time of 1. A looping
            // state goes past 1, so an exit time of 2 waits for two passes.
            float normalized = len > 0 ? ls.time / len : 1.0f;
            for (auto& t : layer.transitions) {
                if (t.from != ls.state)
                    continue;
                if (t.hasExitTime && normalized < t.exitTime)
                    continue;
                if (ConditionsHold(t)) {
                    taken = &t;
                    break;
                }
            }
        }
        if (taken) {
            // Done before Enter, because the events fired there may set the same trigger again,
            // and clearing it afterwards would lose that.
            ConsumeTriggers(*taken);
            Enter(ls, static_cast<int>(li), taken->to, 0);
            if (!self || !IsActiveAndEnabled())
                return;
        }
        const auto& st = layer.states[static_cast<size_t>(ls.state)];
        // Read after a possible transition, so the new state already plays for this frame's whole
        // step, at its own speed. A delta of 0.02 at state speed 2 moves the clock by 0.04.
        float step = deltaTime * speed * st.speed;
        float from = ls.time;
        ls.time += step;
        if (st.clip) {
            Sample(ls, ls.time);
            // The start is left out, because the previous step or Enter has already covered that
            // moment.
            FireEvents(*st.clip, from, ls.time, false);
            if (!self || !IsActiveAndEnabled())
                return;
        }
    }
}

void Animator::OnEnable() {
    // Each enabling starts from default parameters and default states, so a trigger set while the
    // Animator was disabled is lost here.
    Rebind();
    Runtime& rt = GetNode().GetRuntime();
    // The hook holds a plain this pointer, so OnDisable must remove it before the component goes
    // away. Advance gets the real frame time in unscaled mode and the scaled one otherwise.
    hook_ = rt.AddHook(FrameHook::Animate, [this](float scaledDelta) {
        Advance(updateMode == AnimatorUpdateMode::UnscaledTime ? Time::UnscaledDeltaTime() : scaledDelta);
    });
}

void Animator::OnDisable() {
    // 0 stands for no hook, so a second call removes nothing.
    if (hook_)
        GetNode().GetRuntime().RemoveHook(hook_);
    hook_ = 0;
}

TRAYFALL_COMPONENT(Animator) {
    type.Field("controller", &Animator::controller)
        .Field("updateMode", &Animator::updateMode)
        .Field("speed", &Animator::speed);
}

} // namespace engine
