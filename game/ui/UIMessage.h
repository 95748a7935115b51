// One message of the UI message service: a name and a value of any type. Mailboxes hold messages
// by shared pointer, so that removing "that message" means that very object, not an equal one.
#pragma once

#include <any>
#include <string>
#include <utility>

namespace UIFrameWork {

class UIMessage {
public:
    UIMessage(std::string name, std::any content) : _name(std::move(name)), _content(std::move(content)) {}

    const std::string& Name() const { return _name; }
    const std::any& Content() const { return _content; }
    // The content as exactly T; another type fails with std::bad_any_cast (a programming error).
    template <class T> T ContentAs() const { return std::any_cast<T>(_content); }

private:
    std::string _name;
    std::any _content;
};

} // namespace UIFrameWork
