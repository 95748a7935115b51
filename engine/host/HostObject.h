// An object of the host whose public methods the game calls by name, synchronously, on the main
// thread. Implementations must be safe against their own threads: the host may be busy elsewhere.
#pragma once

#include "engine/host/HostTypes.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace engine::host {

class HostObject {
public:
    virtual ~HostObject() = default;
    // Runs `method` with `args` and returns a result of kind `expected`; throws HostError when the
    // method does not exist, the arguments do not fit it or it returns another kind.
    virtual HostResult Invoke(const std::string& method, std::span<const HostArg> args, ResultKind expected) = 0;
};

// Typed calls: Call(activity, "startVibrator", pattern, repeat), CallBool(activity, "isLogin").
template <class... Args> void Call(HostObject& object, const std::string& method, Args&&... args) {
    std::vector<HostArg> list{HostArg(std::forward<Args>(args))...};
    object.Invoke(method, list, ResultKind::Void);
}

template <class... Args> bool CallBool(HostObject& object, const std::string& method, Args&&... args) {
    std::vector<HostArg> list{HostArg(std::forward<Args>(args))...};
    HostResult r = object.Invoke(method, list, ResultKind::Bool);
    if (auto* b = std::get_if<bool>(&r))
        return *b;
    throw HostError("engine::host::CallBool(): \"" + method + "\" returned " + std::string(KindName(KindOf(r))) +
                    ", not boolean");
}

template <class... Args> std::string CallString(HostObject& object, const std::string& method, Args&&... args) {
    std::vector<HostArg> list{HostArg(std::forward<Args>(args))...};
    HostResult r = object.Invoke(method, list, ResultKind::Text);
    if (auto* s = std::get_if<std::string>(&r))
        return std::move(*s);
    throw HostError("engine::host::CallString(): \"" + method + "\" returned " + std::string(KindName(KindOf(r))) +
                    ", not String");
}

} // namespace engine::host
