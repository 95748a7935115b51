/*
 * Fills buffers from OpenSSL's random generator and wipes memory through OpenSSL.
 */
#include "engine/crypto/Bytes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace engine::crypto {

Bytes RandomBytes(std::size_t n) {
    Bytes out(n);
    std::size_t done = 0;
    while (done < n) {
        // RAND_bytes takes an int count, so larger requests are filled in several chunks; for n =
        // 0 the loop is skipped.
        int chunk = static_cast<int>(std::min<std::size_t>(n - done, INT_MAX));
        if (RAND_bytes(out.data() + done, chunk) != 1) {
            throw CryptoError("RandomBytes(): the secure random source failed");
        }
        done += static_cast<std::size_t>(chunk);
    }
    return out;
}

void SecureWipe(void* data, std::size_t size) {
    if (data != nullptr && size > 0)
        OPENSSL_cleanse(data, size);
}

} // namespace engine::crypto
