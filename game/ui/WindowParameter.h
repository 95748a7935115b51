// One named value handed to a window when it is shown, and the callback a window runs when it is
// closed with its hide action.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace UIFrameWork {

class WindowParameter {
public:
    static constexpr const char* DefaultName = "defaultWindowParameter";

    std::string name = DefaultName;
    std::any content;

    WindowParameter() = default;
    template <class T> WindowParameter(std::string parameterName, T value) : name(std::move(parameterName)) {
        Store(std::move(value));
    }
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, WindowParameter>>>
    explicit WindowParameter(T value) {
        Store(std::move(value));
    }

    // Reads of the exact stored type; any other type fails with std::bad_any_cast (a programming error).
    uint8_t ByteValue() const { return std::any_cast<uint8_t>(content); }
    bool BoolValue() const { return std::any_cast<bool>(content); }
    int32_t IntValue() const { return std::any_cast<int32_t>(content); }
    float FloatValue() const { return std::any_cast<float>(content); }
    int64_t LongValue() const { return std::any_cast<int64_t>(content); }
    std::string StringValue() const { return std::any_cast<std::string>(content); }
    // The content as T exactly; a pointer-like T of an empty parameter is none.
    template <class T> T GetContent() const {
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
            if (!content.has_value())
                return nullptr;
        } else if constexpr (IsSharedPtr<T>::value) {
            if (!content.has_value())
                return T{};
        }
        return std::any_cast<T>(content);
    }

private:
    template <class T> struct IsSharedPtr : std::false_type {};
    template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
    template <class T> void Store(T value) {
        if constexpr (std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>)
            content = std::string(value); // text is kept as a string
        else
            content = std::move(value);
    }
};

// Run with the window's hide parameter (none in this game) when the window closes with its action.
using WindowHideAction = std::function<void(std::shared_ptr<WindowParameter>)>;

} // namespace UIFrameWork
