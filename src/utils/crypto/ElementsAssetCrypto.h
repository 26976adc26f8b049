#pragma once
// Encryption of elements assets (stickers, overlays and the like) at rest and in packages:
// AES-256-GCM under a key derived per asset from its identifier and creation time.
#include "utils/crypto/ByteView.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kx {

// Derives the 32-byte key of one asset. Empty when the identifier is empty or the creation time
// is not positive (logged as an error).
Bytes elementsAssetKey(const QString& assetId, std::int64_t createdAtMs);

// The derivation behind elementsAssetKey, replaceable so that keys issued by another party can
// be used (or tests can pin a key). It receives a non-empty id and a positive time and returns
// 32 bytes, or an empty vector when it has no key. An empty function restores the default:
// HKDF-SHA256 over the elements asset secret (Secrets.h), see ElementsAssetCrypto.cpp.
using ElementsAssetKeyDerivation = std::function<Bytes(const QString& assetId, std::int64_t createdAtMs)>;
void setElementsAssetKeyDerivation(ElementsAssetKeyDerivation derivation);

// Packed form: 12-byte nonce, cipher text of the plain length, 16-byte tag (plain + 28 bytes).
// No result for empty input, when no key can be derived, or when the cipher fails.
std::optional<QByteArray> encryptElementsAssetPacked(
    const QByteArray& plain, const QString& assetId, std::int64_t createdAtMs);

// Inverse of encryptElementsAssetPacked. No result when no key can be derived, when the input is
// shorter than 28 bytes (logged as a warning) or when authentication fails (logged).
std::optional<QByteArray> decryptElementsAssetPacked(
    const QByteArray& packed, const QString& assetId, std::int64_t createdAtMs);

} // namespace kx
