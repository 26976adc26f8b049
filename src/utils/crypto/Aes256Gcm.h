#pragma once
// AES-256-GCM in the packed layout used for elements assets: 12-byte nonce, cipher text, 16-byte
// tag, no associated data.
#include "utils/crypto/ByteView.h"

#include <optional>

namespace kx {

inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;
inline constexpr std::size_t kGcmPackedOverhead = kGcmNonceSize + kGcmTagSize;

// Encrypts with a fresh random nonce from the system's generator. The result is
// plain.size() + 28 bytes. No result (logged) when the key is not 32 bytes or the cipher fails.
std::optional<Bytes> aes256GcmEncryptPacked(ByteView plain, ByteView key);

// Splits nonce | cipher text | tag and decrypts. No result when the input is shorter than 28
// bytes, the key is not 32 bytes, or authentication fails (any change to nonce, cipher text or
// tag). Logs only setup failures: an authentication failure is an ordinary outcome for callers.
std::optional<Bytes> aes256GcmDecryptPacked(ByteView packed, ByteView key);

} // namespace kx
