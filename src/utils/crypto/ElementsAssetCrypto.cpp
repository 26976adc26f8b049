#include "utils/crypto/ElementsAssetCrypto.h"

#include "utils/crypto/Aes256Gcm.h"
#include "utils/crypto/Secrets.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>

namespace kx {
namespace {

// Default derivation: HKDF-SHA256 (RFC 5869) with the elements asset secret as input keying
// material, a fixed salt naming the purpose, and "<id UTF-8>" NUL "<createdAtMs decimal>" as
// info, so every (id, time) pair gets an independent key and no key reveals the secret.
constexpr std::string_view kHkdfSalt = "kx.elements.asset.key";

Bytes hkdfSha256(std::string_view secret, std::string_view info, std::size_t length)
{
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
    if (!kdf)
        return {};
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
    if (!ctx)
        return {};
    std::string digest = "SHA256";
    // HKDF rejects an empty key; a build without a secret still derives distinct per-asset keys.
    std::string key = secret.empty() ? std::string(1, '\0') : std::string(secret);
    std::string salt(kHkdfSalt);
    std::string infoCopy(info);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), key.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), infoCopy.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(length);
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        return {};
    return out;
}

Bytes defaultDerivation(const QString& assetId, std::int64_t createdAtMs)
{
    std::string info = assetId.toStdString();
    info.push_back('\0');
    info += std::to_string(createdAtMs);
    return hkdfSha256(elementsAssetSecret(), info, kAes256KeySize);
}

std::mutex& derivationMutex()
{
    static std::mutex m;
    return m;
}

ElementsAssetKeyDerivation& derivationSlot()
{
    static ElementsAssetKeyDerivation slot;
    return slot;
}

QByteArray toQByteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

void setElementsAssetKeyDerivation(ElementsAssetKeyDerivation derivation)
{
    std::lock_guard lock(derivationMutex());
    derivationSlot() = std::move(derivation);
}

Bytes elementsAssetKey(const QString& assetId, std::int64_t createdAtMs)
{
    if (assetId.isEmpty() || createdAtMs <= 0) {
        SPDLOG_ERROR("elements: asset '{}' has no created_at_ms; cannot derive its key", assetId.toStdString());
        return {};
    }
    ElementsAssetKeyDerivation custom;
    {
        std::lock_guard lock(derivationMutex());
        custom = derivationSlot();
    }
    Bytes key = custom ? custom(assetId, createdAtMs) : defaultDerivation(assetId, createdAtMs);
    if (!key.empty() && key.size() != kAes256KeySize) {
        SPDLOG_ERROR("elements: key derivation for asset '{}' gave {}B instead of {}B", assetId.toStdString(),
            key.size(), kAes256KeySize);
        return {};
    }
    return key;
}

std::optional<QByteArray> encryptElementsAssetPacked(
    const QByteArray& plain, const QString& assetId, std::int64_t createdAtMs)
{
    if (plain.isEmpty())
        return std::nullopt;
    const Bytes key = elementsAssetKey(assetId, createdAtMs);
    if (key.empty())
        return std::nullopt;
    auto packed = aes256GcmEncryptPacked(plain, key);
    if (!packed)
        return std::nullopt;
    return toQByteArray(*packed);
}

std::optional<QByteArray> decryptElementsAssetPacked(
    const QByteArray& packed, const QString& assetId, std::int64_t createdAtMs)
{
    const Bytes key = elementsAssetKey(assetId, createdAtMs);
    if (key.empty())
        return std::nullopt;
    if (static_cast<std::size_t>(packed.size()) < kGcmPackedOverhead) {
        SPDLOG_WARN("elements: asset '{}' is {}B, shorter than the {}B nonce+tag overhead", assetId.toStdString(),
            packed.size(), kGcmPackedOverhead);
        return std::nullopt;
    }
    auto plain = aes256GcmDecryptPacked(packed, key);
    if (!plain) {
        SPDLOG_WARN("elements: asset '{}' failed authentication ({}B)", assetId.toStdString(), packed.size());
        return std::nullopt;
    }
    return toQByteArray(*plain);
}

} // namespace kx
