// Which of a few classes an object is, decided with dynamic_cast once per concrete class and then
// looked up by the object's type_info. The walks that visit every component of the scene each
// frame (the renderer's gathering, the canvases' drawing) ask this instead of a chain of
// dynamic_casts per component, which was most of their cost.
//
//   static KindCache<Component, Canvas, CanvasGroup, Graphic> kinds;
//   uint32_t k = kinds.Of(*component);
//   if (k & kinds.Bit<Canvas>) ...
//   if (Graphic* g = kinds.As<Graphic>(*component)) ...
//
// A cache belongs to the main thread (like the scene it classifies), and so do IsA and As below.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace engine {

template <class Base, class... Kinds> class KindCache {
    static_assert(sizeof...(Kinds) <= 32, "one bit per kind");

public:
    // The bit of `K` in what Of() returns.
    template <class K>
    static constexpr uint32_t Bit = [] {
        uint32_t bit = 0, next = 1;
        ((bit |= std::is_same_v<K, Kinds> ? next : 0u, next <<= 1), ...);
        return bit;
    }();

    // The bits of every kind the object's class is (or derives from).
    uint32_t Of(const Base& object) {
        const std::type_info* type = &typeid(object);
        if (type == last_)
            return lastKinds_;
        auto [it, fresh] = kinds_.try_emplace(type, 0u);
        if (fresh)
            it->second = Classify(object);
        last_ = type;
        lastKinds_ = it->second;
        return lastKinds_;
    }

    template <class K> K* As(Base& object) {
        static_assert(Bit<K> != 0, "not one of the cache's kinds");
        if (!(Of(object) & Bit<K>))
            return nullptr;
        if constexpr (std::is_base_of_v<Base, K>)
            return static_cast<K*>(&object);
        else
            return dynamic_cast<K*>(&object); // a cross-cast: only the pointer's offset is still asked
    }

private:
    static uint32_t Classify(const Base& object) {
        uint32_t bits = 0, next = 1;
        ((bits |= dynamic_cast<const Kinds*>(&object) ? next : 0u, next <<= 1), ...);
        return bits;
    }

    std::unordered_map<const std::type_info*, uint32_t> kinds_;
    const std::type_info* last_ = nullptr;
    uint32_t lastKinds_ = 0;
};

// Whether `object` is a `T` (or derives from it), decided with dynamic_cast once per concrete class
// and then looked up by the class's type_info: the lookups that run every frame (a node's
// GetComponent<T>, a node's RectTransform) ask this instead of a dynamic_cast, which compares type
// names as strings on its way up a hierarchy.
template <class T, class Base> bool IsA(const Base& object) {
    static std::unordered_map<const std::type_info*, bool> known;
    static const std::type_info* last = nullptr;
    static bool lastIs = false;
    const std::type_info* type = &typeid(object);
    if (type == last)
        return lastIs;
    auto [it, fresh] = known.try_emplace(type, false);
    if (fresh)
        it->second = dynamic_cast<const T*>(&object) != nullptr;
    last = type;
    lastIs = it->second;
    return lastIs;
}

template <class T, class Base> T* As(Base* object) {
    if (!object || !IsA<T>(*object))
        return nullptr;
    if constexpr (std::is_base_of_v<Base, T>)
        return static_cast<T*>(object);
    else
        return dynamic_cast<T*>(object); // a cross-cast: only the pointer's offset is still asked
}

} // namespace engine
