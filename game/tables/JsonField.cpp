/*
 * Checks one JSON value against the type of the field it is meant for, then assigns it. Each
 * reader tests the JSON type before any range and reports a failure through one helper that
 * throws, so only a value that passed is converted. A refused number or text leaves the field as
 * it was.
 */
#include "game/tables/JsonField.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A short text of a JSON value for a message.
std::string Shown(const nlohmann::json& v) {
    // 37 characters and three dots make 40, the longest text shown whole.
    std::string text = v.dump();
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

[[noreturn]] void Refuse(const char* name, const std::string& why) {
    throw JsonFieldError(std::string("field \"") + name + "\": " + why);
}

} // namespace

void JsonField::Read(const char* name, const nlohmann::json& v, int& field) {
    // JSON integers only: a fraction, a boolean or a number beyond 32 bits would be cut.
    if (!v.is_number_integer())
        Refuse(name, Shown(v) + " is not an integer");
    // Unsigned values are compared as unsigned: 18446744073709551615 read as int64_t would turn
    // into -1 and pass both limits.
    bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                                       : v.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                             v.get<int64_t>() <= std::numeric_limits<int>::max();
    if (!fits)
        Refuse(name, Shown(v) + " is outside the 32-bit integer range");
    field = v.get<int>();
}

void JsonField::Read(const char* name, const nlohmann::json& v, float& field) {
    if (!v.is_number())
        Refuse(name, Shown(v) + " is not a number");
    double d = v.get<double>();
    // Tested before the cast: 1e39 is finite as a double but above the float maximum of about
    // 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        Refuse(name, Shown(v) + " is outside the float range");
    field = static_cast<float>(d);
}

void JsonField::Read(const char* name, const nlohmann::json& v, std::string& field) {
    if (!v.is_string())
        Refuse(name, Shown(v) + " is not a text");
    field = v.get<std::string>();
}

void JsonField::Read(const char* name, const nlohmann::json& v, std::vector<std::string>& field) {
    if (!v.is_array())
        Refuse(name, Shown(v) + " is not a list");
    // The old entries go first, so reading replaces and never appends; a bad third entry throws
    // with the first two already stored.
    field.clear();
    for (size_t i = 0; i < v.size(); ++i) {
        // A null entry of a list reads as an empty text (patterns ignore both).
        if (v[i].is_null())
            field.emplace_back();
        else if (v[i].is_string())
            field.push_back(v[i].get<std::string>());
        else
            Refuse(name, "entry " + std::to_string(i + 1) + ": " + Shown(v[i]) + " is not a text");
    }
}
