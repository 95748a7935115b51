// Prefab fields that name assets: a resource name (as Resources finds it) read into a shared
// asset, null for none. A name that finds nothing is logged and leaves the field empty, so one
// missing picture does not stop a whole window from loading.
#pragma once

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/io/Resources.h"
#include "engine/render/Rect.h"

#include <memory>
#include <type_traits>

namespace engine {

template <class T> struct FieldTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static void Read(std::shared_ptr<T>& v, const Json& j, InstantiateContext&, const std::string& where) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        if (!j.is_string())
            throw PrefabError("Prefab::Instantiate(): " + where + " must be a resource name");
        v = Resources::Load<T>(j.get<std::string>());
        if (!v)
            Log::Error("Prefab::Instantiate(): " + where + " names the missing resource \"" + j.get<std::string>() +
                       "\"");
    }
    static Json Write(const std::shared_ptr<T>& v, const SerializeContext&) {
        if (!v)
            return nullptr;
        return v->Name();
    }
};

template <> struct FieldTraits<Rect> {
    static void Read(Rect& v, const Json& j, InstantiateContext&, const std::string& where) {
        float f[4];
        detail::ReadFloats(j, f, 4, where);
        v = Rect{f[0], f[1], f[2], f[3]};
    }
    static Json Write(const Rect& v, const SerializeContext&) { return Json::array({v.x, v.y, v.width, v.height}); }
};

} // namespace engine
