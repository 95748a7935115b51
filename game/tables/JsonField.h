// Strict reading of one field of a JSON record: the value must have the field's JSON type and fit
// its range, or the read fails naming the field. Shared by the table records and the build record,
// whose numbers must never be cut to something they are not (4294967297 read as 1, true as 1.0).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <vector>

// A field of the wrong JSON type or outside its range; the message names the field.
class JsonFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace JsonField {
// JSON integers within 32 bits (no fraction, no boolean).
void Read(const char* name, const nlohmann::json& value, int& field);
// JSON numbers within the float range.
void Read(const char* name, const nlohmann::json& value, float& field);
void Read(const char* name, const nlohmann::json& value, std::string& field);
// A list of texts; a null entry reads as the empty text.
void Read(const char* name, const nlohmann::json& value, std::vector<std::string>& field);
} // namespace JsonField
