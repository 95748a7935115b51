// Keyframe clips on node properties, and the state machines that play them.
//
// A clip (".anim", JSON) animates properties of nodes named by paths relative to the animated node:
//   {"length": 0.35, "loop": false,
//    "curves": [{"path": "Content", "property": "scale", "keys": [[0, [0.6, 0.6, 1], "outBack"], [0.35, [1, 1, 1]]]},
//               {"path": "", "property": "alpha", "keys": [[0, 0], [0.2, 1]]},
//               {"path": "Content/Shine", "property": "active", "keys": [[0, false], [0.3, true]]}],
//    "events": [{"time": 0.3, "function": "PlayLeveUpEffect"}]}
// A key is [time, value] or [time, value, ease] (the ease shapes the segment that starts at the key;
// see Easing.h). Properties: "position", "scale", "euler" (local, 3 values), "active" (bool), and
// those other modules register ("anchoredPosition", "color", "alpha" for UI nodes); a suffix
// ".x" .. ".w" or ".r" .. ".a" animates one component; "Type.field" animates a number field of a
// registered component. `length` defaults to the last key's time.
//
// A controller (".controller", JSON) holds typed parameters and layers of states:
//   {"parameters": [{"name": "show", "type": "Trigger"}, {"name": "speed", "type": "Float", "default": 1}],
//    "layers": [{"name": "Base", "defaultState": "Idle",
//                "states": [{"name": "Idle"}, {"name": "Show", "clip": "Anim/PopupShow", "speed": 1}],
//                "transitions": [{"from": "Any", "to": "Show", "conditions": [{"parameter": "show", "mode": "If"}]},
//                                {"from": "Show", "to": "Idle", "exitTime": 1}]}]}
// Condition modes: If, IfNot (bools and triggers), Greater, Less, Equals, NotEqual (numbers).
// A transition from "Any" may re-enter its own state only with "canTransitionToSelf": true.
// A clip is named (found through AssetLookup) or written inline as an object.
#pragma once

#include "engine/anim/Easing.h"
#include "engine/core/Math.h"
#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    Vector4 value;
    KeyEase ease = KeyEase::Linear;
};

struct AnimationCurve {
    std::string path;     // node relative to the animated node ("" is the node itself)
    std::string property; // "scale", "scale.x", "color.a", "active", "Image.fillAmount", ...
    int dims = 1;         // values per key
    std::vector<Keyframe> keys;
    Vector4 Evaluate(float time) const;
};

struct AnimationEvent {
    float time = 0;
    std::string function;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
};

class AnimationClip : public Asset {
public:
    float length = 0;
    bool loop = false;
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEvent> events;

    // None (and `error`) when the JSON is not a clip.
    static std::shared_ptr<AnimationClip> FromJson(const Json& j, std::string* error);
    Json ToJson() const;
};

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorCondition {
    enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
    std::string parameter;
    Mode mode = Mode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int from = -1; // state index; -1 for any state
    int to = 0;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1; // normalised time of the source state
    bool canTransitionToSelf = false;
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip; // none: a state that animates nothing
    float speed = 1;
};

struct AnimatorControllerLayer {
    std::string name;
    std::vector<AnimatorState> states;
    int defaultState = 0;
    std::vector<AnimatorTransition> transitions;
    int FindState(std::string_view name) const;
};

class AnimatorController : public Asset {
public:
    std::vector<AnimatorControllerParameter> parameters;
    std::vector<AnimatorControllerLayer> layers;
    // Motion for show only (a button that breathes, a badge that floats): under reduced motion
    // (engine/core/Motion.h) its animators hold their first pose. JSON "decorative": true.
    bool decorative = false;

    static std::shared_ptr<AnimatorController> FromJson(const Json& j, std::string* error);
    int FindParameter(std::string_view name) const;
    // Every clip the states play.
    std::vector<std::shared_ptr<AnimationClip>> AnimationClips() const;
};

} // namespace engine
