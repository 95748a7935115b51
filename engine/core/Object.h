// Base of every scene object (nodes and components) and the weak handle that outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// Shared between an object and every Ref to it; cleared when the object goes away.
struct ObjectControl {
    bool alive = true;
};

class Object {
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    uint64_t InstanceId() const { return id_; }
    // True once Destroy was called on it (it stays usable until the end of the frame).
    bool IsDestroying() const { return destroying_; }
    const std::shared_ptr<ObjectControl>& Control() const { return control_; }

protected:
    friend class Runtime;
    friend class Node;
    void MarkDead() { control_->alive = false; }
    bool destroying_ = false;

private:
    std::shared_ptr<ObjectControl> control_;
    uint64_t id_;
};

// A weak handle: reads as absent once its object was destroyed. Every "if it still exists" in the
// game is a Ref test, never a raw pointer kept across frames.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : control_(p ? p->Control() : nullptr), ptr_(p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.Get())) {}

    T* Get() const { return control_ && control_->alive ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() { control_.reset(); ptr_ = nullptr; }

private:
    std::shared_ptr<ObjectControl> control_;
    T* ptr_ = nullptr;
};

} // namespace engine
