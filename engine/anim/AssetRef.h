// Assets named in prefabs and found where the game keeps them: first in the open asset bundles
// (and any other source registered here), then among the packed resources. A sprite named
// "A/B/name" is also found as the cell "name" of the sprite atlas resource "A/B".
//
// AssetRef<T> is a shared pointer to T that prefab fields read by that lookup (a plain
// std::shared_ptr field only looks among the packed resources). A name that finds nothing is
// logged and leaves the field empty, so one missing picture does not stop a window from loading;
// an asset that carries behaviour (AssetIsRequired, such as an animator's controller, whose events
// flows wait for) refuses the prefab instead, so a damaged one is caught at load, not mid-level.
#pragma once

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

namespace AssetLookup {
using Source = std::function<std::shared_ptr<Asset>(std::string_view name, std::type_index type)>;
// Sources are asked in the order they were added, before the packed resources.
int AddSource(Source source);
void RemoveSource(int id);
std::shared_ptr<Asset> Find(std::string_view name, std::type_index type);
template <class T> std::shared_ptr<T> Find(std::string_view name) {
    return std::dynamic_pointer_cast<T>(Find(name, typeid(T)));
}
} // namespace AssetLookup

// Whether a named asset of this type that does not load refuses the prefab (true) or only leaves
// the field empty (false).
template <class T> struct AssetIsRequired : std::false_type {};

template <class T> class AssetRef : public std::shared_ptr<T> {
public:
    AssetRef() = default;
    AssetRef(std::nullptr_t) {}
    AssetRef(std::shared_ptr<T> p) : std::shared_ptr<T>(std::move(p)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    AssetRef(std::shared_ptr<U> p) : std::shared_ptr<T>(std::move(p)) {}
};

template <class T> struct FieldTraits<AssetRef<T>> {
    static void Read(AssetRef<T>& v, const Json& j, InstantiateContext&, const std::string& where) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string())
            throw PrefabError("Prefab::Instantiate(): " + where + " must be an asset name");
        v = AssetLookup::Find<T>(j.get<std::string>());
        if (v)
            return;
        std::string message =
            "Prefab::Instantiate(): " + where + " names the missing asset \"" + j.get<std::string>() + "\"";
        if (AssetIsRequired<T>::value)
            throw PrefabError(message);
        Log::Error(message);
    }
    static Json Write(const AssetRef<T>& v, const SerializeContext&) {
        if (!v)
            return nullptr;
        return v->Name();
    }
};

} // namespace engine
