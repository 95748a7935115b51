// Message digests.
#pragma once

#include "engine/crypto/Bytes.h"

#include <span>
#include <string_view>

namespace engine::crypto {

// The 32-byte SHA-256 digest. Throws CryptoError only when the library fails.
Bytes Sha256(std::span<const uint8_t> data);
inline Bytes Sha256(std::string_view text) { return Sha256(AsBytes(text)); }

} // namespace engine::crypto
