/*
 * Classifies the host's argument and result variants by kind for type checks, and turns kinds and
 * argument values into text for errors and logs.
 */
#include "engine/host/HostTypes.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace engine::host {

ArgKind KindOf(const HostArg& arg) {
    // index() follows the order of the alternatives in HostArg: text 0, array 1, int 2. Reordering
    // the variant without changing these cases would report wrong kinds.
    switch (arg.index()) {
    case 0:
        return ArgKind::Text;
    case 1:
        return ArgKind::LongArray;
    default:
        return ArgKind::Int;
    }
}

ResultKind KindOf(const HostResult& result) {
    switch (result.index()) {
    case 0:
        return ResultKind::Void;
    case 1:
        return ResultKind::Bool;
    default:
        return ResultKind::Text;
    }
}

std::string_view KindName(ArgKind kind) {
    switch (kind) {
    case ArgKind::Text:
        return "String";
    case ArgKind::LongArray:
        return "long[]";
    case ArgKind::Int:
        return "int";
    }
    return "?";
}

std::string_view KindName(ResultKind kind) {
    switch (kind) {
    case ResultKind::Void:
        return "void";
    case ResultKind::Bool:
        return "boolean";
    case ResultKind::Text:
        return "String";
    }
    return "?";
}

std::string ToText(const HostArg& arg) {
    if (auto* s = std::get_if<std::string>(&arg))
        return *s;
    // The array {0, 25} gives [0, 25], an empty one [].
    if (auto* v = std::get_if<std::vector<int64_t>>(&arg))
        return fmt::format("[{}]", fmt::join(*v, ", "));
    return fmt::format("{}", std::get<int32_t>(arg));
}

} // namespace engine::host
