/*
 * Encrypts and decrypts whole buffers through OpenSSL's EVP interface, with AES-256-GCM and
 * AES-128-ECB. Each operation makes its own context, sizes its output up front, feeds the input
 * through the update helpers and lets the final step finish. Failures while encrypting throw
 * CryptoError. While decrypting, a failed step wipes the partial output and gives std::nullopt;
 * only a context that cannot be created throws.
 */
#include "engine/crypto/Aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace engine::crypto {
namespace {

// Lets unique_ptr release the context on every exit path, thrown exceptions included.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Ctx NewCtx(const char* operation) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw CryptoError(std::string(operation) + ": the cipher library failed");
    return ctx;
}

// The library counts lengths in int; long inputs go through in pieces.
constexpr std::size_t maxPiece = std::size_t{1} << 30;

// Appends at out + written and advances written, so the caller chooses the starting offset and
// must provide enough room. An input of 2.5 GiB goes through as 1, 1 and 0.5 GiB; an empty one
// makes no library call and succeeds.
bool EncryptUpdate(EVP_CIPHER_CTX* ctx, std::span<const uint8_t> in, uint8_t* out, std::size_t& written) {
    for (std::size_t done = 0; done < in.size();) {
        int piece = static_cast<int>(std::min(in.size() - done, maxPiece));
        int outLen = 0;
        if (EVP_EncryptUpdate(ctx, out + written, &outLen, in.data() + done, piece) != 1)
            return false;
        written += static_cast<std::size_t>(outLen);
        done += static_cast<std::size_t>(piece);
    }
    return true;
}

// With padding on, the library holds back the last full block until the final step, so written can
// lag behind the input consumed.
bool DecryptUpdate(EVP_CIPHER_CTX* ctx, std::span<const uint8_t> in, uint8_t* out, std::size_t& written) {
    for (std::size_t done = 0; done < in.size();) {
        int piece = static_cast<int>(std::min(in.size() - done, maxPiece));
        int outLen = 0;
        if (EVP_DecryptUpdate(ctx, out + written, &outLen, in.data() + done, piece) != 1)
            return false;
        written += static_cast<std::size_t>(outLen);
        done += static_cast<std::size_t>(piece);
    }
    return true;
}

void Discard(Bytes& bytes) {
    // The wipe must come first: clear() only sets the size to zero and leaves the old bytes in the
    // storage.
    SecureWipe(bytes.data(), bytes.size());
    bytes.clear();
}

} // namespace

Bytes AesGcm::Seal(std::span<const uint8_t> plaintext) const {
    Ctx ctx = NewCtx("AesGcm::Seal()");
    // A nonce must not repeat under one key, or GCM loses both its secrecy and its authentication;
    // a random one needs no stored counter.
    Bytes nonce = RandomBytes(NonceSize);
    // Five bytes of plaintext give 12 + 5 + 16 = 33 bytes, with the ciphertext at offset 12 and
    // the tag at 17.
    Bytes out(NonceSize + plaintext.size() + TagSize);
    std::copy(nonce.begin(), nonce.end(), out.begin());
    std::size_t written = NonceSize;
    int finalLen = 0;
    // The order matters: the cipher is chosen first, then the nonce length, then key and nonce are
    // loaded, and the tag exists only after the final step. The && chain stops at the first
    // failure.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.View().data(), nonce.data()) == 1 &&
              EncryptUpdate(ctx.get(), plaintext, out.data(), written) &&
              EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &finalLen) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize),
                                  out.data() + written + finalLen) == 1;
    if (!ok || written + static_cast<std::size_t>(finalLen) + TagSize != out.size()) {
        throw CryptoError("AesGcm::Seal(): the cipher library failed");
    }
    return out;
}

std::optional<Bytes> AesGcm::Open(std::span<const uint8_t> sealed) const {
    // Without this check the body length below would wrap around. Exactly 28 bytes is valid and
    // stands for an empty message.
    if (sealed.size() < Overhead)
        return std::nullopt;
    std::span<const uint8_t> nonce = sealed.first(NonceSize);
    std::span<const uint8_t> body = sealed.subspan(NonceSize, sealed.size() - Overhead);
    std::span<const uint8_t> tag = sealed.last(TagSize);
    Ctx ctx = NewCtx("AesGcm::Open()");
    Bytes out(body.size() + 16);
    std::size_t written = 0;
    int finalLen = 0;
    // The tag is set before the final step, which checks it; the library wants a writable pointer.
    Bytes tagCopy(tag.begin(), tag.end());
    // DecryptUpdate writes plaintext before the tag has been checked, so out must not be used
    // until the final step succeeds.
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.View().data(), nonce.data()) == 1 &&
              DecryptUpdate(ctx.get(), body, out.data(), written) &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize), tagCopy.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &finalLen) == 1;
    if (!ok) {
        Discard(out); // unauthenticated plaintext never leaves
        return std::nullopt;
    }
    out.resize(written + static_cast<std::size_t>(finalLen));
    return out;
}

Bytes Aes128Ecb::Encrypt(std::span<const uint8_t> plaintext) const {
    Ctx ctx = NewCtx("Aes128Ecb::Encrypt()");
    // Padding always adds 1 to 16 bytes: 5 bytes become 16, 16 become 32, and empty input becomes
    // one full block.
    Bytes out((plaintext.size() / BlockSize + 1) * BlockSize);
    std::size_t written = 0;
    int finalLen = 0;
    // ECB takes no initialisation vector, hence the null last argument.
    bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.View().data(), nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 1) == 1 &&
              EncryptUpdate(ctx.get(), plaintext, out.data(), written) &&
              EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &finalLen) == 1;
    if (!ok || written + static_cast<std::size_t>(finalLen) != out.size()) {
        throw CryptoError("Aes128Ecb::Encrypt(): the cipher library failed");
    }
    return out;
}

std::optional<Bytes> Aes128Ecb::Decrypt(std::span<const uint8_t> ciphertext) const {
    // Padded output is never empty and always whole blocks, so other lengths are turned away
    // before a context is made.
    if (ciphertext.empty() || ciphertext.size() % BlockSize != 0)
        return std::nullopt;
    Ctx ctx = NewCtx("Aes128Ecb::Decrypt()");
    // The extra block is the headroom the library's update call may require; the resize at the end
    // trims it.
    Bytes out(ciphertext.size() + BlockSize);
    std::size_t written = 0;
    int finalLen = 0;
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.View().data(), nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 1) == 1 &&
              DecryptUpdate(ctx.get(), ciphertext, out.data(), written) &&
              EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &finalLen) == 1;
    // Bad padding and a library failure both end here and look the same to the caller.
    if (!ok) {
        Discard(out);
        return std::nullopt;
    }
    out.resize(written + static_cast<std::size_t>(finalLen));
    return out;
}

} // namespace engine::crypto
