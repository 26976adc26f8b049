#include "utils/crypto/Aes256Gcm.h"
#include "HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kx {
namespace {

using test::hexBytes;
using test::toHex;

const Bytes kZeroKey(32, 0);

TEST(Aes256Gcm, DecryptsPublishedVectorsInPackedLayout)
{
    // AES-256 with an all-zero key and nonce: the published GCM test cases 13 (empty
    // plain text) and 14 (one zero block).
    Bytes empty(12, 0);
    const Bytes tag13 = hexBytes("530f8afbc74536b9a963b4f1c4cb738b");
    empty.insert(empty.end(), tag13.begin(), tag13.end());
    const auto plain13 = aes256GcmDecryptPacked(empty, kZeroKey);
    ASSERT_TRUE(plain13.has_value());
    EXPECT_TRUE(plain13->empty());

    Bytes packed(12, 0);
    const Bytes body = hexBytes("cea7403d4d606b6e074ec5d3baf39d18"
                                "d0d1c8a799996bf0265b98b5d48ab919");
    packed.insert(packed.end(), body.begin(), body.end());
    const auto plain14 = aes256GcmDecryptPacked(packed, kZeroKey);
    ASSERT_TRUE(plain14.has_value());
    EXPECT_EQ(toHex(*plain14), "00000000000000000000000000000000");
}

TEST(Aes256Gcm, RoundTripAddsNonceAndTag)
{
    const Bytes key = hexBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    for (std::size_t n : { 0, 1, 15, 16, 17, 4096 }) {
        Bytes plain(n);
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<std::uint8_t>(i);
        const auto packed = aes256GcmEncryptPacked(plain, key);
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(packed->size(), n + kGcmPackedOverhead);
        const auto back = aes256GcmDecryptPacked(*packed, key);
        ASSERT_TRUE(back.has_value()) << n;
        EXPECT_EQ(*back, plain);
    }
}

TEST(Aes256Gcm, EveryEncryptionUsesAFreshNonce)
{
    const auto a = aes256GcmEncryptPacked("same text", kZeroKey);
    const auto b = aes256GcmEncryptPacked("same text", kZeroKey);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(std::equal(a->begin(), a->begin() + kGcmNonceSize, b->begin()));
    EXPECT_NE(*a, *b);
}

struct TamperCase {
    const char* name;
    std::size_t offset; // byte to change
    bool fromEnd; // offset counts back from the last byte
};

class Aes256GcmTamper : public ::testing::TestWithParam<TamperCase> { };

TEST_P(Aes256GcmTamper, AnyFlippedBitFailsAuthentication)
{
    const Bytes key(32, 0x5a);
    const std::string text = "the quick brown fox jumps over the lazy dog";
    auto packed = aes256GcmEncryptPacked(text, key);
    ASSERT_TRUE(packed.has_value());
    const std::size_t at = GetParam().fromEnd ? packed->size() - 1 - GetParam().offset : GetParam().offset;
    for (int bit = 0; bit < 8; ++bit) {
        Bytes changed = *packed;
        changed[at] ^= static_cast<std::uint8_t>(1u << bit);
        EXPECT_FALSE(aes256GcmDecryptPacked(changed, key).has_value()) << "bit " << bit;
    }
    EXPECT_TRUE(aes256GcmDecryptPacked(*packed, key).has_value());
}

INSTANTIATE_TEST_SUITE_P(Parts, Aes256GcmTamper,
    ::testing::Values(TamperCase { "NonceFirstByte", 0, false }, TamperCase { "NonceLastByte", 11, false },
        TamperCase { "CipherTextFirstByte", 12, false }, TamperCase { "CipherTextMiddle", 30, false },
        TamperCase { "TagFirstByte", 15, true }, TamperCase { "TagLastByte", 0, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Aes256Gcm, WrongKeyTruncatedInputAndBadKeySizeGiveNothing)
{
    const auto packed = aes256GcmEncryptPacked("payload", kZeroKey);
    ASSERT_TRUE(packed.has_value());
    Bytes otherKey(32, 0);
    otherKey[31] = 1;
    EXPECT_FALSE(aes256GcmDecryptPacked(*packed, otherKey).has_value());
    EXPECT_FALSE(aes256GcmDecryptPacked(ByteView(*packed).first(packed->size() - 1), kZeroKey).has_value());
    EXPECT_FALSE(aes256GcmDecryptPacked(ByteView(*packed).first(27), kZeroKey).has_value());
    EXPECT_FALSE(aes256GcmEncryptPacked("payload", Bytes(16, 0)).has_value());
    EXPECT_FALSE(aes256GcmDecryptPacked(*packed, Bytes(31, 0)).has_value());
}

} // namespace
} // namespace kx
