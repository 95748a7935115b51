/*
 * Computes SHA-256 in one library call and throws CryptoError unless it succeeds and reports
 * exactly 32 bytes.
 */
#include "engine/crypto/Hash.h"

#include <openssl/evp.h>

namespace engine::crypto {

Bytes Sha256(std::span<const uint8_t> data) {
    Bytes digest(32);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 || size != 32)
        throw CryptoError("Sha256: the digest library failed");
    return digest;
}

} // namespace engine::crypto
