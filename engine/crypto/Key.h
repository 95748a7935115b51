// Fixed-size secret keys: a key of the wrong length cannot be built, and a key is wiped when it dies.
// A key has no text form on purpose, so it cannot end up in a log line.
#pragma once

#include "engine/crypto/Bytes.h"
#include "engine/crypto/Encoding.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace engine::crypto {

template <std::size_t N> class SecretKey {
public:
    static constexpr std::size_t Size = N;

    // std::nullopt unless exactly N bytes are given.
    static std::optional<SecretKey> FromBytes(std::span<const uint8_t> bytes) {
        if (bytes.size() != N)
            return std::nullopt;
        SecretKey key;
        std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
        return key;
    }
    // The bytes of a text (a UTF-8 text gives its UTF-8 bytes); std::nullopt unless they are N bytes.
    static std::optional<SecretKey> FromText(std::string_view text) { return FromBytes(AsBytes(text)); }
    // 2N hexadecimal digits (strict, see HexDecode); std::nullopt otherwise.
    static std::optional<SecretKey> FromHex(std::string_view hex) {
        std::optional<Bytes> decoded = HexDecode(hex);
        if (!decoded)
            return std::nullopt;
        std::optional<SecretKey> key = FromBytes(*decoded);
        SecureWipe(decoded->data(), decoded->size());
        return key;
    }

    SecretKey(const SecretKey&) = default;
    SecretKey& operator=(const SecretKey&) = default;
    ~SecretKey() { SecureWipe(bytes.data(), bytes.size()); }

    std::span<const uint8_t, N> View() const { return bytes; }

private:
    SecretKey() = default;
    std::array<uint8_t, N> bytes{};
};

using Aes128Key = SecretKey<16>;
using Aes256Key = SecretKey<32>;

} // namespace engine::crypto
