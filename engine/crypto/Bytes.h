// Byte buffers, the secure random source and the error of the cryptography module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine::crypto {

using Bytes = std::vector<uint8_t>;

// Raised only when the cryptography library itself fails (no entropy, out of memory); rejected input
// is never an exception in this module: decoders and Open/Decrypt answer std::nullopt instead.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a text as they stand (a UTF-8 text gives its UTF-8 bytes).
inline std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// n bytes from the operating system's cryptographically secure generator. Throws CryptoError when it fails.
Bytes RandomBytes(std::size_t n);

// Overwrites memory in a way the optimiser keeps (for key material and rejected plaintext).
void SecureWipe(void* data, std::size_t size);

} // namespace engine::crypto
