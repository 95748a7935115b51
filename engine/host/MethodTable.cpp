/*
 * Finds a method by name and compares the call's argument and result kinds with its definition
 * before the handler runs, and the produced kind afterwards, so no caller gets a result of an
 * unexpected type.
 */
#include "engine/host/MethodTable.h"

namespace engine::host {
namespace {
std::string Signature(const std::vector<ArgKind>& kinds) {
    std::string s = "(";
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i)
            s += ", ";
        s += KindName(kinds[i]);
    }
    return s + ")";
}
} // namespace

void MethodTable::Define(std::string name, std::vector<ArgKind> params, ResultKind result, Handler handler) {
    methods_[std::move(name)] = Method{std::move(params), result, std::move(handler)};
}

HostResult MethodTable::Dispatch(const std::string& method, std::span<const HostArg> args, ResultKind expected) const {
    auto it = methods_.find(method);
    if (it == methods_.end())
        throw HostError("MethodTable::Dispatch(): no method \"" + method + "\"");
    const Method& m = it->second;
    std::vector<ArgKind> given;
    for (const HostArg& a : args)
        given.push_back(KindOf(a));
    // One comparison covers count, order and kinds: (String, int) differs from (int, String), and
    // nothing is converted.
    if (given != m.params)
        throw HostError("MethodTable::Dispatch(): \"" + method + "\" takes " + Signature(m.params) + ", not " +
                        Signature(given));
    // Tested before the handler runs, so a call expecting the wrong result has no side effects.
    if (expected != m.result)
        throw HostError("MethodTable::Dispatch(): \"" + method + "\" returns " + std::string(KindName(m.result)) +
                        ", not " + std::string(KindName(expected)));
    HostResult r = m.handler(args);
    // A handler may return any alternative of the variant, so its own result is checked too.
    if (KindOf(r) != m.result)
        throw HostError("MethodTable::Dispatch(): \"" + method + "\" produced " + std::string(KindName(KindOf(r))) +
                        " instead of " + std::string(KindName(m.result)));
    return r;
}

} // namespace engine::host
