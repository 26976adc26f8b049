#include "utils/crypto/Aes256Gcm.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace kx {
namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

std::uint32_t lastOpenSslError()
{
    return static_cast<std::uint32_t>(ERR_get_error() & 0xffffffffu);
}

} // namespace

std::optional<Bytes> aes256GcmEncryptPacked(ByteView plain, ByteView key)
{
    if (key.size() != kAes256KeySize || plain.size() > static_cast<std::size_t>(INT_MAX)) {
        SPDLOG_ERROR("aes256GcmEncryptPacked: cipher setup failed (key {}B, plain {}B)", key.size(), plain.size());
        return std::nullopt;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1) {
        SPDLOG_ERROR("aes256GcmEncryptPacked: cipher setup failed");
        return std::nullopt;
    }
    Bytes out(plain.size() + kGcmPackedOverhead);
    std::uint8_t* nonce = out.data();
    std::uint8_t* body = out.data() + kGcmNonceSize;
    if (RAND_bytes(nonce, static_cast<int>(kGcmNonceSize)) != 1) {
        SPDLOG_ERROR("aes256GcmEncryptPacked: random nonce generation failed");
        return std::nullopt;
    }
    if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1) {
        SPDLOG_ERROR("aes256GcmEncryptPacked: cipher setup failed");
        return std::nullopt;
    }
    int written = 0;
    if (plain.size() > 0
        && EVP_EncryptUpdate(ctx.get(), body, &written, plain.data(), static_cast<int>(plain.size())) != 1) {
        SPDLOG_ERROR(
            "aes256GcmEncryptPacked: encrypt failed (plain {}B, status 0x{:08x})", plain.size(), lastOpenSslError());
        return std::nullopt;
    }
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), body + written, &tail) != 1) {
        SPDLOG_ERROR(
            "aes256GcmEncryptPacked: encrypt failed (plain {}B, status 0x{:08x})", plain.size(), lastOpenSslError());
        return std::nullopt;
    }
    if (static_cast<std::size_t>(written + tail) != plain.size()) {
        SPDLOG_ERROR("aes256GcmEncryptPacked: short write ({}B for {}B plaintext)", written + tail, plain.size());
        return std::nullopt;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize), body + plain.size()) != 1) {
        SPDLOG_ERROR(
            "aes256GcmEncryptPacked: encrypt failed (plain {}B, status 0x{:08x})", plain.size(), lastOpenSslError());
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> aes256GcmDecryptPacked(ByteView packed, ByteView key)
{
    if (packed.size() < kGcmPackedOverhead || key.size() != kAes256KeySize
        || packed.size() - kGcmPackedOverhead > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const std::size_t bodySize = packed.size() - kGcmPackedOverhead;
    const std::uint8_t* nonce = packed.data();
    const std::uint8_t* body = packed.data() + kGcmNonceSize;
    // The tag is copied because the library's set-tag call takes a writable pointer.
    std::uint8_t tag[kGcmTagSize];
    std::copy(body + bodySize, body + bodySize + kGcmTagSize, tag);

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1) {
        SPDLOG_ERROR("aes256GcmDecryptPacked: cipher setup failed");
        return std::nullopt;
    }
    Bytes out(bodySize);
    int written = 0;
    if (bodySize > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &written, body, static_cast<int>(bodySize)) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
        ERR_clear_error();
        return std::nullopt; // authentication failed: the plain text is discarded
    }
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

} // namespace kx
