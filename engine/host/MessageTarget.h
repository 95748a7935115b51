// A component that takes messages from the host. The host addresses a message by the name of a
// scene object and a method name, with one text argument; the transport finds the object by name
// and offers the message to each of its components that implement this interface.
#pragma once

#include <string>
#include <string_view>

namespace engine::host {

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Returns false when this target has no method of that name.
    virtual bool ReceiveMessage(std::string_view method, const std::string& argument) = 0;
};

} // namespace engine::host
