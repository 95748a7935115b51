// The value types that cross to the host: arguments of the host's types (String, long[], int) and
// results (none, boolean, String). A call names its method and the result kind it expects, so a
// mismatch is an error at the call, never a misread value.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::host {

using HostArg = std::variant<std::string, std::vector<int64_t>, int32_t>;
using HostResult = std::variant<std::monostate, bool, std::string>;

enum class ArgKind { Text, LongArray, Int };
enum class ResultKind { Void, Bool, Text };

// A failed call or lookup on the host side (no such class, field or method; wrong argument types).
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

ArgKind KindOf(const HostArg& arg);
ResultKind KindOf(const HostResult& result);
// The host's own type names: "String", "long[]", "int", "void", "boolean".
std::string_view KindName(ArgKind kind);
std::string_view KindName(ResultKind kind);
// Readable text of an argument for logs and test messages: abc, [0, 25], 7.
std::string ToText(const HostArg& arg);

} // namespace engine::host
