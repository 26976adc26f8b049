#pragma once
// AES-128 (FIPS-197) in CBC mode with PKCS#7 padding, as used by the encrypted configuration
// entry of project packages.
#include "utils/crypto/ByteView.h"

#include <optional>

namespace kx {

inline constexpr std::size_t kAes128KeySize = 16;
inline constexpr std::size_t kAesBlockSize = 16;

// Pads the bytes with 1 to 16 PKCS#7 bytes and encrypts them; the result is a whole number of
// 16-byte blocks, 1 to 16 bytes longer than the input. Only the first 16 bytes of key and iv are
// used. A key or IV shorter than 16 bytes is a programming error: it is logged and gives an
// empty result (never a cipher text under a guessed key).
Bytes aes128CbcPkcs7Encrypt(ByteView plain, ByteView key, ByteView iv);

// Decrypts and removes the PKCS#7 padding. No result (with an error log) when the input is
// empty, not a multiple of 16 bytes, the key or IV is short, or the padding is invalid (last byte
// 0 or above 16, or padding bytes that differ from it).
std::optional<Bytes> aes128CbcPkcs7Decrypt(ByteView cipher, ByteView key, ByteView iv);

} // namespace kx
