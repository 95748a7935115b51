/*
 * Converts table records to and from JSON. Two templates do the work for any record type by
 * walking its Visit list, and the to_json and from_json pairs, which nlohmann::json finds through
 * the record's namespace, only forward to them. A field added to a Visit list is read and written
 * with no change here, as long as JsonField::Read has an overload for its type.
 */
#include "game/tables/XlsxInfo.h"

#include "game/tables/JsonField.h"

#include <nlohmann/json.hpp>

namespace XlsxInfo {
namespace {

// Writes Optional fields as well, even empty ones; whatever j held before is replaced.
template <class T> void Write(nlohmann::json& j, const T& r) {
    j = nlohmann::json::object();
    T::Visit(r, [&](const char* name, const auto& field, Presence) { j[name] = field; });
}

// A present field must have the field's JSON type and fit its range; absent and null fields keep
// their defaults.
template <class T> void Read(const nlohmann::json& j, T& r) {
    if (!j.is_object())
        throw JsonFieldError(std::string("a row of ") + T::TypeName + " is not an object");
    // Presence is not looked at, so a missing Required field raises no error here. Fields are
    // filled in Visit order, and those before a refused one keep their new values.
    T::Visit(r, [&](const char* name, auto& field, Presence) {
        auto it = j.find(name);
        if (it != j.end() && !it->is_null())
            JsonField::Read(name, *it, field);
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
