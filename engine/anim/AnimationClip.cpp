/*
 * Reads animation clips and state-machine controllers from JSON, writes clips back, and evaluates
 * curves at a time. The loaders registered at static initialisation pass a file to LoadJsonFile,
 * which parses it and hands the result to one of the two FromJson methods. Those check while they
 * build, and a failed check ends the read with no object and a message that says where it went
 * wrong. Names are resolved on the way: transitions hold state indices within their layer, and
 * states hold the clips themselves. Evaluate depends on the key order that the clip reader
 * enforces, and event firing follows the order in which it sorts the events.
 */
#include "engine/anim/AnimationClip.h"

#include "engine/anim/AssetRef.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <fstream>

namespace engine {

namespace {

// Widens a number, a bool or a list of one to four numbers to a Vector4 and reports in dims how
// many values were given. The rest stay 0: [0.6, 0.6, 1] gives (0.6, 0.6, 1, 0) with dims 3. On
// failure neither out nor dims is written.
bool ReadValue(const Json& v, Vector4& out, int& dims) {
    float f[4] = {0, 0, 0, 0};
    if (v.is_boolean()) {
        f[0] = v.get<bool>() ? 1.0f : 0.0f;
        dims = 1;
    } else if (v.is_number()) {
        f[0] = v.get<float>();
        dims = 1;
    } else if (v.is_array() && !v.empty() && v.size() <= 4) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number())
                return false;
            f[i] = v[i].get<float>();
        }
        dims = static_cast<int>(v.size());
    } else {
        return false;
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

// An index other than 0, 1 or 2 reads w, so the caller has to keep i below 4; ToJson does so by
// stopping at dims.
float Get(const Vector4& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}

// Does not clamp t, so an ease that overshoots 1 carries the value past b.
Vector4 Lerp4(const Vector4& a, const Vector4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Reads one file for either asset type; the flag picks the reader and the name used in the log. A
// failure is logged here with the path, which the FromJson methods do not know, and the caller
// gets null.
std::shared_ptr<Asset> LoadJsonFile(const std::filesystem::path& file, bool controller) {
    std::ifstream in(file, std::ios::binary);
    // With exceptions switched off, a parse error gives a discarded value, not a throw. A file
    // that cannot be opened ends the same way and is reported as "not JSON".
    Json j = Json::parse(in, nullptr, false);
    std::string error = "not JSON";
    std::shared_ptr<Asset> out;
    if (!j.is_discarded()) {
        if (controller)
            out = AnimatorController::FromJson(j, &error);
        else
            out = AnimationClip::FromJson(j, &error);
    }
    if (!out)
        Log::Error((controller ? "AnimatorController::Load(): " : "AnimationClip::Load(): ") + file.string() + ": " +
                   error);
    return out;
}

// The value itself carries nothing; its initialiser is what registers both loaders, at static
// initialisation.
const bool loaders = [] {
    Resources::RegisterLoader(typeid(AnimationClip), {".anim"},
                              [](const std::filesystem::path& f) { return LoadJsonFile(f, false); });
    Resources::RegisterLoader(typeid(AnimatorController), {".controller"},
                              [](const std::filesystem::path& f) { return LoadJsonFile(f, true); });
    return true;
}();

} // namespace

// Clamps outside the keyed range: before the first key it holds the first value, after the last
// key the last value. Between them it blends the two neighbouring keys, using the ease of the
// earlier one. A curve without keys gives zeros.
Vector4 AnimationCurve::Evaluate(float time) const {
    if (keys.empty())
        return {};
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    // Finds the first key later than time. The two returns above leave time strictly between the
    // first and last key, so this key exists and has one before it. Where two inner keys share a
    // time, the later one in the list counts from that time on, which makes a jump.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float span = b.time - a.time;
    // With keys at 0 and 0.35, a time of 0.07 gives t = 0.2 before easing.
    float t = span > 0 ? (time - a.time) / span : 1.0f;
    return Lerp4(a.value, b.value, Easing::Evaluate(a.ease, t));
}

// Builds the clip from curves, then events, then length, because the default length depends on the
// first two. Nothing of a half-read clip gets out: each failed check returns null, and error is
// written only if the caller passed one.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const Json& j, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::shared_ptr<AnimationClip>();
    };
    if (!j.is_object())
        return fail("a clip must be an object");
    auto clip = std::make_shared<AnimationClip>();
    clip->loop = j.value("loop", false);
    // Latest key or event time seen so far. It starts at 0, so the default length cannot be
    // negative.
    float last = 0;
    if (j.contains("curves")) {
        if (!j["curves"].is_array())
            return fail("\"curves\" must be a list");
        // Walks by index and not by element because the index goes into the error text; the
        // property name is added once it is known.
        for (size_t ci = 0; ci < j["curves"].size(); ++ci) {
            const Json& cj = j["curves"][ci];
            std::string where = "curve " + std::to_string(ci);
            if (!cj.is_object() || !cj.contains("property") || !cj["property"].is_string())
                return fail(where + " needs a \"property\"");
            AnimationCurve curve;
            curve.path = cj.value("path", std::string());
            curve.property = cj["property"].get<std::string>();
            where += " (" + curve.property + ")";
            if (!cj.contains("keys") || !cj["keys"].is_array() || cj["keys"].empty())
                return fail(where + " needs a list of \"keys\"");
            // The ease for keys that name none. An ease given on the curve replaces Linear, and a
            // third element in a key replaces both.
            KeyEase defaultEase = KeyEase::Linear;
            if (cj.contains("ease") &&
                !(cj["ease"].is_string() && Easing::FromName(cj["ease"].get<std::string>(), defaultEase)))
                return fail(where + " has an unknown ease");
            // On and off must not be blended. With a linear ease, keys of 0 at 0 and 1 at 0.3
            // would cross the 0.5 cut at 0.15 and switch the node on early. This overrides an ease
            // set on the curve, though a key may still name its own.
            if (curve.property == "active")
                defaultEase = KeyEase::Step;
            // -1 until the first key has fixed the number of values; the keys after it must match.
            // The count is kept per curve because the binding needs it to know how many components
            // to write.
            int dims = -1;
            for (auto& k : cj["keys"]) {
                if (!k.is_array() || k.size() < 2 || k.size() > 3 || !k[0].is_number())
                    return fail(where + ": a key must be [time, value] or [time, value, ease]");
                Keyframe key;
                key.time = k[0].get<float>();
                int d = 0;
                if (!ReadValue(k[1], key.value, d))
                    return fail(where + ": a key's value must be a number, a bool or up to 4 numbers");
                if (dims >= 0 && d != dims)
                    return fail(where + ": all keys need the same number of values");
                dims = d;
                key.ease = defaultEase;
                if (k.size() == 3 && !(k[2].is_string() && Easing::FromName(k[2].get<std::string>(), key.ease)))
                    return fail(where + ": unknown ease " + k[2].dump());
                // Equal times pass, which is how a jump is written; only a step back in time is
                // refused. Evaluate's binary search needs this order.
                if (!curve.keys.empty() && key.time < curve.keys.back().time)
                    return fail(where + ": keys must be in time order");
                curve.keys.push_back(key);
            }
            curve.dims = dims;
            // The keys are in time order, so the last one is the curve's latest.
            last = std::max(last, curve.keys.back().time);
            clip->curves.push_back(std::move(curve));
        }
    }
    if (j.contains("events")) {
        if (!j["events"].is_array())
            return fail("\"events\" must be a list");
        for (auto& e : j["events"]) {
            if (!e.is_object() || !e.contains("function") || !e["function"].is_string() || !e.contains("time") ||
                !e["time"].is_number())
                return fail("an event needs a \"time\" and a \"function\"");
            // Parameters that are left out become an empty string and zeros, so a receiver cannot
            // tell a missing parameter from one given as zero.
            AnimationEvent ev;
            ev.time = e["time"].get<float>();
            ev.function = e["function"].get<std::string>();
            ev.stringParameter = e.value("string", std::string());
            ev.floatParameter = e.value("float", 0.0f);
            ev.intParameter = e.value("int", 0);
            clip->events.push_back(ev);
            last = std::max(last, ev.time);
        }
        // Events may be listed in any order in the file. The sort is stable, so events with the
        // same time still fire in file order.
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    // Without a numeric length the clip ends at its last key or its last event, whichever is
    // later: curves ending at 0.35 and an event at 0.5 give 0.5. A given length may be shorter
    // than the keys, and playback then stops or wraps there.
    clip->length = j.contains("length") && j["length"].is_number() ? j["length"].get<float>() : last;
    if (clip->length < 0)
        return fail("\"length\" must not be negative");
    return clip;
}

// Writes the form that FromJson reads. The length is written out even if it was derived on
// reading. A bool key comes back as 0 or 1, since a keyframe stores only floats.
Json AnimationClip::ToJson() const {
    Json j;
    j["length"] = length;
    j["loop"] = loop;
    Json cs = Json::array();
    for (auto& c : curves) {
        Json cj;
        cj["path"] = c.path;
        cj["property"] = c.property;
        Json keysJ = Json::array();
        for (auto& k : c.keys) {
            Json v;
            // One value is written bare and several as a list; FromJson takes the count from that
            // shape. Only dims values are written, so the padding zeros of a Vector4 do not turn
            // into animated components.
            if (c.dims == 1)
                v = k.value.x;
            else {
                v = Json::array();
                for (int i = 0; i < c.dims; ++i)
                    v.push_back(Get(k.value, i));
            }
            Json kj = Json::array({k.time, v});
            // Eases are written key by key, since reading has already spread the curve's ease over
            // its keys.
            if (k.ease != KeyEase::Linear)
                kj.push_back(Easing::Name(k.ease));
            keysJ.push_back(kj);
        }
        cj["keys"] = keysJ;
        cs.push_back(cj);
    }
    j["curves"] = cs;
    Json es = Json::array();
    for (auto& e : events) {
        // Parameters at their default are left out; reading fills in the same empty string or
        // zero.
        Json ej{{"time", e.time}, {"function", e.function}};
        if (!e.stringParameter.empty())
            ej["string"] = e.stringParameter;
        if (e.floatParameter != 0)
            ej["float"] = e.floatParameter;
        if (e.intParameter != 0)
            ej["int"] = e.intParameter;
        es.push_back(ej);
    }
    j["events"] = es;
    return j;
}

// ---- controller ----------------------------------------------------------------------------

int AnimatorControllerLayer::FindState(std::string_view n) const {
    // A linear search that gives the state's index or -1. Transitions store this index, so states
    // must not be reordered or removed once transitions exist.
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n)
            return static_cast<int>(i);
    return -1;
}

// The index also addresses the Animator's list of current values, which is built in the same
// order. -1 means there is no such parameter.
int AnimatorController::FindParameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n)
            return static_cast<int>(i);
    return -1;
}

// Lists clips in the order the states first use them, each once. Sameness is by pointer, so two
// inline clips with equal contents are both listed.
std::vector<std::shared_ptr<AnimationClip>> AnimatorController::AnimationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (auto& l : layers)
        for (auto& s : l.states)
            if (s.clip && std::find(out.begin(), out.end(), s.clip) == out.end())
                out.push_back(s.clip);
    return out;
}

// The reading order matters: parameters come before layers because conditions are checked against
// them, and a layer's states come before its transitions because those are stored as indices.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& j, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::shared_ptr<AnimatorController>();
    };
    if (!j.is_object())
        return fail("a controller must be an object");
    auto c = std::make_shared<AnimatorController>();
    if (j.contains("decorative")) {
        if (!j["decorative"].is_boolean())
            return fail("\"decorative\" must be true or false");
        c->decorative = j["decorative"].get<bool>();
    }
    if (j.contains("parameters")) {
        if (!j["parameters"].is_array())
            return fail("\"parameters\" must be a list");
        for (auto& p : j["parameters"]) {
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
                return fail("a parameter needs a \"name\"");
            AnimatorControllerParameter param;
            param.name = p["name"].get<std::string>();
            std::string type = p.value("type", std::string("Float"));
            if (type == "Float")
                param.type = AnimatorControllerParameterType::Float;
            else if (type == "Int")
                param.type = AnimatorControllerParameterType::Int;
            else if (type == "Bool")
                param.type = AnimatorControllerParameterType::Bool;
            else if (type == "Trigger")
                param.type = AnimatorControllerParameterType::Trigger;
            else
                return fail("parameter \"" + param.name + "\" has the unknown type \"" + type + "\"");
            // A bool fills only defaultBool; a number fills the float and, cut to a whole number,
            // the int, so 2.7 gives 2.7 and 2. A default of another kind is ignored.
            if (p.contains("default")) {
                const Json& d = p["default"];
                if (d.is_boolean())
                    param.defaultBool = d.get<bool>();
                else if (d.is_number()) {
                    param.defaultFloat = d.get<float>();
                    param.defaultInt = d.get<int>();
                }
            }
            // Parameters are looked up by name and the first match wins, so a second one with the
            // same name could not be reached.
            if (c->FindParameter(param.name) >= 0)
                return fail("parameter \"" + param.name + "\" is declared twice");
            c->parameters.push_back(param);
        }
    }
    if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty())
        return fail("a controller needs \"layers\"");
    for (auto& lj : j["layers"]) {
        if (!lj.is_object())
            return fail("a layer must be an object");
        AnimatorControllerLayer layer;
        layer.name = lj.value("name", std::string("Base"));
        if (!lj.contains("states") || !lj["states"].is_array() || lj["states"].empty())
            return fail("layer \"" + layer.name + "\" needs \"states\"");
        for (auto& sj : lj["states"]) {
            if (!sj.is_object() || !sj.contains("name") || !sj["name"].is_string())
                return fail("a state needs a \"name\"");
            AnimatorState state;
            state.name = sj["name"].get<std::string>();
            state.speed = sj.value("speed", 1.0f);
            // A missing or null clip is allowed and makes a state that animates nothing. A clip
            // that is named but not found, or is malformed inline, fails the whole controller.
            if (sj.contains("clip") && !sj["clip"].is_null()) {
                const Json& cj = sj["clip"];
                std::string why;
                if (cj.is_object()) {
                    state.clip = AnimationClip::FromJson(cj, &why);
                    if (!state.clip)
                        return fail("state \"" + state.name + "\": " + why);
                } else if (cj.is_string()) {
                    state.clip = AssetLookup::Find<AnimationClip>(cj.get<std::string>());
                    if (!state.clip)
                        return fail("state \"" + state.name + "\" names the missing clip \"" + cj.get<std::string>() +
                                    "\"");
                } else {
                    return fail("state \"" + state.name + "\": \"clip\" must be a name or an object");
                }
            }
            if (layer.FindState(state.name) >= 0)
                return fail("state \"" + state.name + "\" is declared twice");
            layer.states.push_back(std::move(state));
        }
        // Without "defaultState" the first state is used; the list was checked above to hold at
        // least one.
        std::string def = lj.value("defaultState", layer.states.front().name);
        layer.defaultState = layer.FindState(def);
        if (layer.defaultState < 0)
            return fail("layer \"" + layer.name + "\" has no default state \"" + def + "\"");
        if (lj.contains("transitions")) {
            if (!lj["transitions"].is_array())
                return fail("\"transitions\" must be a list");
            for (auto& tj : lj["transitions"]) {
                if (!tj.is_object() || !tj.contains("to") || !tj["to"].is_string())
                    return fail("a transition needs \"to\"");
                AnimatorTransition t;
                std::string from = tj.value("from", std::string("Any"));
                std::string to = tj["to"].get<std::string>();
                // "Any" becomes -1, which is also what FindState gives for an unknown name. The
                // check below therefore looks at the text as well. It follows that a state called
                // "Any" cannot be named as a source.
                t.from = from == "Any" ? -1 : layer.FindState(from);
                t.to = layer.FindState(to);
                if (from != "Any" && t.from < 0)
                    return fail("a transition starts at the unknown state \"" + from + "\"");
                if (t.to < 0)
                    return fail("a transition goes to the unknown state \"" + to + "\"");
                if (tj.contains("exitTime")) {
                    t.hasExitTime = true;
                    t.exitTime = tj["exitTime"].get<float>();
                }
                t.canTransitionToSelf = tj.value("canTransitionToSelf", false);
                if (tj.contains("conditions")) {
                    for (auto& kj : tj["conditions"]) {
                        AnimatorCondition cond;
                        cond.parameter = kj.value("parameter", std::string());
                        if (c->FindParameter(cond.parameter) < 0)
                            return fail("a condition names the unknown parameter \"" + cond.parameter + "\"");
                        std::string mode = kj.value("mode", std::string("If"));
                        // The position in this list is cast to the enum, so it must keep the order
                        // of AnimatorCondition::Mode: "Less" is found at 3, and Mode::Less is 3.
                        static const char* modes[] = {"If", "IfNot", "Greater", "Less", "Equals", "NotEqual"};
                        int m = -1;
                        for (int i = 0; i < 6; ++i)
                            if (mode == modes[i])
                                m = i;
                        if (m < 0)
                            return fail("a condition has the unknown mode \"" + mode + "\"");
                        cond.mode = static_cast<AnimatorCondition::Mode>(m);
                        cond.threshold = kj.value("threshold", 0.0f);
                        t.conditions.push_back(cond);
                    }
                }
                // An empty condition list counts as fulfilled, so such a transition would be taken
                // as soon as its source state was entered.
                if (!t.hasExitTime && t.conditions.empty())
                    return fail("a transition to \"" + to + "\" has neither conditions nor an exit time");
                layer.transitions.push_back(std::move(t));
            }
        }
        c->layers.push_back(std::move(layer));
    }
    return c;
}

} // namespace engine
