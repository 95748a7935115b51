#include "game/tables/XlsxInfo.h"

#include <nlohmann/json.hpp>

namespace XlsxInfo {
namespace {

template <class T> void Write(nlohmann::json& j, const T& r) {
    j = nlohmann::json::object();
    T::Visit(r, [&](const char* name, const auto& field, Presence) { j[name] = field; });
}

// A present field must have the field's type; JSON integers are accepted for float fields and
// a number with a fraction is refused for an int field (it would be cut silently).
template <class T> void Read(const nlohmann::json& j, T& r) {
    if (!j.is_object())
        throw nlohmann::json::type_error::create(302, std::string("a row of ") + T::TypeName + " is not an object", &j);
    T::Visit(r, [&](const char* name, auto& field, Presence) {
        auto it = j.find(name);
        if (it == j.end() || it->is_null())
            return;
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<F, std::vector<std::string>>) {
            // A null entry of a list reads as an empty text (patterns ignore both).
            if (!it->is_array())
                throw nlohmann::json::type_error::create(302, std::string("field \"") + name + "\" must be a list",
                                                         &*it);
            field.clear();
            for (const auto& e : *it)
                field.push_back(e.is_null() ? std::string() : e.get<std::string>());
            return;
        } else if constexpr (std::is_same_v<F, int>) {
            if (!it->is_number_integer())
                throw nlohmann::json::type_error::create(302, std::string("field \"") + name + "\" must be an integer",
                                                         &*it);
        }
        it->get_to(field);
    });
}

} // namespace

void to_json(nlohmann::json& j, const ItemInfo& r) {
    Write(j, r);
}
void from_json(const nlohmann::json& j, ItemInfo& r) {
    Read(j, r);
}
void to_json(nlohmann::json& j, const LevelInfo& r) {
    Write(j, r);
}
void from_json(const nlohmann::json& j, LevelInfo& r) {
    Read(j, r);
}
void to_json(nlohmann::json& j, const LevelBoxInfo& r) {
    Write(j, r);
}
void from_json(const nlohmann::json& j, LevelBoxInfo& r) {
    Read(j, r);
}
void to_json(nlohmann::json& j, const StarBoxInfo& r) {
    Write(j, r);
}
void from_json(const nlohmann::json& j, StarBoxInfo& r) {
    Read(j, r);
}
void to_json(nlohmann::json& j, const CollectionBoxInfo& r) {
    Write(j, r);
}
void from_json(const nlohmann::json& j, CollectionBoxInfo& r) {
    Read(j, r);
}
void to_json(nlohmann::json& j, const SoundInfo& r) {
    Write(j, r);
}
void from_json(const nlohmann::json& j, SoundInfo& r) {
    Read(j, r);
}
void to_json(nlohmann::json& j, const LanguageInfo& r) {
    Write(j, r);
}
void from_json(const nlohmann::json& j, LanguageInfo& r) {
    Read(j, r);
}

} // namespace XlsxInfo
