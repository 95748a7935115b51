// The method table a host object dispatches through: each method has a fixed parameter list and
// result kind, checked on every call the way the platform's native bridge checks signatures.
#pragma once

#include "engine/host/HostTypes.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace engine::host {

class MethodTable {
public:
    using Handler = std::function<HostResult(std::span<const HostArg>)>;

    // Replaces an earlier definition of the same name.
    void Define(std::string name, std::vector<ArgKind> params, ResultKind result, Handler handler);
    bool Has(const std::string& name) const { return methods_.count(name) != 0; }
    // Throws HostError: "MethodTable::Dispatch(): no method \"x\"", wrong arguments or result kind.
    HostResult Dispatch(const std::string& method, std::span<const HostArg> args, ResultKind expected) const;

private:
    struct Method {
        std::vector<ArgKind> params;
        ResultKind result;
        Handler handler;
    };
    std::map<std::string, Method, std::less<>> methods_;
};

} // namespace engine::host
