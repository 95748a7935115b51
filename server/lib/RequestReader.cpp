/*
 * Turns an enciphered request body into a JSON object and takes typed fields out of it.
 * ReadRequest runs first; the Require functions then look a field up through Member and check its
 * type, and any refusal is a RequestError with status 400. The token and version checks stand
 * apart and answer with a bool instead of throwing. Nothing here keeps state between calls.
 */
#include "server/lib/RequestReader.h"

#include "engine/crypto/Encoding.h"

#include <limits>
#include <vector>

namespace server {

nlohmann::json ReadRequest(std::string_view body, const engine::crypto::AesGcm& cipher) {
    if (body.empty()) throw RequestError(400, "the body is empty");
    std::optional<engine::crypto::Bytes> sealed = engine::crypto::Base64Decode(body);
    if (!sealed) throw RequestError(400, "the body is not Base64");
    std::optional<engine::crypto::Bytes> plain = cipher.Open(*sealed);
    if (!plain) throw RequestError(400, "the body does not decipher under the payload key");
    nlohmann::json fields = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
    // Wiped before the two checks below, so that the buffer is cleared on the refusing paths too.
    engine::crypto::SecureWipe(plain->data(), plain->size());
    if (fields.is_discarded()) throw RequestError(400, "the body is not JSON");
    if (!fields.is_object()) throw RequestError(400, "the body is not a JSON object");
    return fields;
}

namespace {
const nlohmann::json& Member(const nlohmann::json& fields, const char* name) {
    auto it = fields.find(name);
    if (it == fields.end()) throw RequestError(400, std::string("the request lacks \"") + name + "\"");
    return *it;
}
int64_t IntegerIn(const nlohmann::json& v, const char* name, int64_t low, int64_t high) {
    if (!v.is_number_integer()) throw RequestError(400, std::string("\"") + name + "\" is not an integer");
    // Must come before the signed read: 9223372036854775808 would turn into the lowest int64_t
    // there and pass RequireInt64's range. The cast needs high to be non-negative, as it is in
    // both callers.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high))
        throw RequestError(400, std::string("\"") + name + "\" is out of range");
    int64_t value = v.get<int64_t>();
    if (value < low || value > high) throw RequestError(400, std::string("\"") + name + "\" is out of range");
    return value;
}
} // namespace

int32_t RequireInt32(const nlohmann::json& fields, const char* name) {
    return static_cast<int32_t>(IntegerIn(Member(fields, name), name, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max()));
}

int64_t RequireInt64(const nlohmann::json& fields, const char* name) {
    return IntegerIn(Member(fields, name), name, std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max());
}

std::string RequireText(const nlohmann::json& fields, const char* name) {
    const nlohmann::json& v = Member(fields, name);
    if (!v.is_string()) throw RequestError(400, std::string("\"") + name + "\" is not a text");
    return v.get<std::string>();
}

std::optional<std::string> OptionalText(const nlohmann::json& fields, const char* name) {
    // Only a missing member counts as absent; one that is present but null is refused by
    // RequireText.
    if (!fields.contains(name)) return std::nullopt;
    return RequireText(fields, name);
}

bool IsWellFormedToken(std::string_view token) {
    if (token.size() != 32) return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

namespace {
// Splits "1.20.3" into {1, 20, 3}. Each part needs a digit, so "", "1." and "1..2" give none.
// Digits stop after nine, and a tenth is then refused because it is not a dot; a dot after the
// fourth part is refused as well.
std::optional<std::vector<int64_t>> VersionParts(std::string_view text) {
    std::vector<int64_t> parts;
    size_t at = 0;
    while (true) {
        size_t start = at;
        int64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9)
            value = value * 10 + (text[at++] - '0');
        if (at == start) return std::nullopt;
        parts.push_back(value);
        if (at == text.size()) break;
        if (text[at] != '.' || parts.size() == 4) return std::nullopt;
        ++at;
    }
    return parts;
}
} // namespace

bool IsAcceptedVersion(std::string_view version, std::string_view minimum) {
    auto have = VersionParts(version);
    auto need = VersionParts(minimum);
    if (!have || !need) return false;
    // Padding makes "1.2" equal to "1.2.0"; unpadded, the shorter vector would compare as lower.
    // Parts compare as numbers, so 1.10 is above 1.9.
    have->resize(4, 0);
    need->resize(4, 0);
    return *have >= *need;
}

} // namespace server
