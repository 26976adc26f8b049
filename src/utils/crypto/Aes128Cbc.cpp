#include "utils/crypto/Aes128Cbc.h"

#include <openssl/evp.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace kx {
namespace {

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Runs raw AES-128-CBC over whole blocks; padding is handled by the callers so that every
// padding decision (and its error) is ours, not the library's.
bool cbcBlocks(bool encrypt, ByteView in, ByteView key, ByteView iv, std::uint8_t* out)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    if (in.size() > 0 && EVP_CipherUpdate(ctx.get(), out, &written, in.data(), static_cast<int>(in.size())) != 1)
        return false;
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1)
        return false;
    return static_cast<std::size_t>(written + tail) == in.size();
}

} // namespace

Bytes aes128CbcPkcs7Encrypt(ByteView plain, ByteView key, ByteView iv)
{
    if (key.size() < kAes128KeySize || iv.size() < kAesBlockSize) {
        SPDLOG_ERROR("aes128CbcPkcs7Encrypt: key ({}B) or IV ({}B) shorter than 16 bytes", key.size(), iv.size());
        return {};
    }
    const std::size_t pad = kAesBlockSize - plain.size() % kAesBlockSize;
    Bytes padded(plain.data(), plain.data() + plain.size());
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    Bytes out(padded.size());
    if (!cbcBlocks(true, padded, key.first(kAes128KeySize), iv.first(kAesBlockSize), out.data())) {
        SPDLOG_ERROR("aes128CbcPkcs7Encrypt: cipher failed ({}B)", plain.size());
        return {};
    }
    return out;
}

std::optional<Bytes> aes128CbcPkcs7Decrypt(ByteView cipher, ByteView key, ByteView iv)
{
    if (key.size() < kAes128KeySize || iv.size() < kAesBlockSize) {
        SPDLOG_ERROR("aes128CbcPkcs7Decrypt: key ({}B) or IV ({}B) shorter than 16 bytes", key.size(), iv.size());
        return std::nullopt;
    }
    if (cipher.empty() || cipher.size() % kAesBlockSize != 0) {
        SPDLOG_ERROR("aes128CbcPkcs7Decrypt: input of {}B is not a non-empty multiple of 16 bytes", cipher.size());
        return std::nullopt;
    }
    Bytes out(cipher.size());
    if (!cbcBlocks(false, cipher, key.first(kAes128KeySize), iv.first(kAesBlockSize), out.data())) {
        SPDLOG_ERROR("aes128CbcPkcs7Decrypt: cipher failed ({}B)", cipher.size());
        return std::nullopt;
    }
    const std::uint8_t pad = out.back();
    bool valid = pad >= 1 && pad <= kAesBlockSize;
    // Every padding byte is checked (no early exit), so the work done does not depend on where
    // a wrong byte sits.
    std::uint8_t diff = 0;
    if (valid) {
        for (std::size_t i = out.size() - pad; i < out.size(); ++i)
            diff |= static_cast<std::uint8_t>(out[i] ^ pad);
        valid = diff == 0;
    }
    if (!valid) {
        SPDLOG_ERROR("aes128CbcPkcs7Decrypt: invalid PKCS#7 padding");
        return std::nullopt;
    }
    out.resize(out.size() - pad);
    return out;
}

} // namespace kx
