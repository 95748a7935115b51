// Reading a request of the server API: the body is Base64 of nonce || AES-256-GCM ciphertext || tag
// under the shared payload key, and the plaintext a JSON object of named fields. Each reader works on
// the bytes alone (a fuzz entry point) and refuses with the HTTP status and a reason that never
// quotes the body.
#pragma once

#include "engine/crypto/Aes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace server {

// A refused request: the status to answer and why (safe to log: no field values).
class RequestError : public std::runtime_error {
public:
    RequestError(int status, const std::string& reason) : std::runtime_error(reason), status(status) {}
    int status;
};

// The request's fields; throws RequestError 400 when the body does not decipher or is not a JSON
// object.
nlohmann::json ReadRequest(std::string_view body, const engine::crypto::AesGcm& cipher);

// Typed members of the fields; a missing member or one of another type throws RequestError 400.
// Integers must be JSON integers within the named width.
int32_t RequireInt32(const nlohmann::json& fields, const char* name);
int64_t RequireInt64(const nlohmann::json& fields, const char* name);
std::string RequireText(const nlohmann::json& fields, const char* name);
std::optional<std::string> OptionalText(const nlohmann::json& fields, const char* name);

// A login token as the server issues it: 32 lower-case hexadecimal digits.
bool IsWellFormedToken(std::string_view token);

// "1", "1.2", "1.2.3" or "1.2.3.4" (each part up to 9 digits) at or above `minimum` (the same
// form; compared part by part, missing parts count as 0).
bool IsAcceptedVersion(std::string_view version, std::string_view minimum);

} // namespace server
