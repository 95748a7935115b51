// Prefab fields of a language: its name ("Japanese") or its number (13).
#pragma once

#include "engine/core/Prefab.h"
#include "game/localization/Language.h"

namespace engine {
template <> struct FieldTraits<Language, void> {
    static void Read(Language& v, const Json& j, InstantiateContext& ctx, const std::string& where);
    static Json Write(const Language& v, const SerializeContext& ctx);
};
} // namespace engine

namespace engine {
// The per-language entries of the localized components, as JSON objects of their fields
// ({"language": "Japanese", "sprite": "UI/ja_title"}). An entry type lists its fields in `Visit`.
template <class E> struct FieldTraits<E, std::enable_if_t<E::IsLanguageEntry>> {
    static void Read(E& v, const Json& j, InstantiateContext& ctx, const std::string& where) {
        if (!j.is_object())
            throw PrefabError("Prefab::Instantiate(): " + where + " must be an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            const Json& value = it.value();
            bool known = false;
            E::Visit(v, [&](const char* name, auto& field) {
                if (k != name)
                    return;
                FieldTraits<std::decay_t<decltype(field)>>::Read(field, value, ctx, where + "." + k);
                known = true;
            });
            if (!known)
                throw PrefabError("Prefab::Instantiate(): " + where + " has no field \"" + k + "\"");
        }
    }
    static Json Write(const E& v, const SerializeContext& ctx) {
        Json out = Json::object();
        E::Visit(v, [&](const char* name, const auto& field) {
            out[name] = FieldTraits<std::decay_t<decltype(field)>>::Write(field, ctx);
        });
        return out;
    }
};
} // namespace engine
