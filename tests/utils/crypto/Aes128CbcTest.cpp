#include "utils/crypto/Aes128Cbc.h"
#include "HexBytes.h"
#include "utils/crypto/Secrets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace kx {
namespace {

using test::hexBytes;
using test::toHex;

// Raw CBC encryption of whole blocks without any padding, to build inputs with chosen padding.
Bytes rawCbcEncrypt(const Bytes& blocks, const Bytes& key, const Bytes& iv)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(blocks.size());
    int n = 0, tail = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, blocks.data(), static_cast<int>(blocks.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

TEST(Aes128Cbc, Fips197AppendixC1FirstBlock)
{
    // With a zero IV the first CBC block is the plain AES-128 block cipher of FIPS-197 C.1.
    const Bytes key = hexBytes("000102030405060708090a0b0c0d0e0f");
    const Bytes iv(16, 0);
    const Bytes plain = hexBytes("00112233445566778899aabbccddeeff");
    const Bytes cipher = aes128CbcPkcs7Encrypt(plain, key, iv);
    ASSERT_EQ(cipher.size(), 32u); // a full block of padding follows a block-sized input
    EXPECT_EQ(toHex(ByteView(cipher).first(16)), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(Aes128Cbc, Sp80038aF21Vectors)
{
    const Bytes key = hexBytes("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = hexBytes("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hexBytes("6bc1bee22e409f96e93d7e117393172a"
                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                 "f69f2445df4f9b17ad2b417be66c3710");
    const std::string expected = "7649abac8119b246cee98e9b12e9197d"
                                 "5086cb9b507219ee95db113a917678b2"
                                 "73bed6b8e3c1743b7116e69e22229516"
                                 "3ff1caa1681fac09120eca307586e1a7";
    const Bytes cipher = aes128CbcPkcs7Encrypt(plain, key, iv);
    ASSERT_EQ(cipher.size(), 80u);
    EXPECT_EQ(toHex(ByteView(cipher).first(64)), expected);

    const auto back = aes128CbcPkcs7Decrypt(cipher, key, iv);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plain);

    // The vector's own cipher text ends in plain text whose last byte is 0x10 but whose other
    // fifteen bytes are not: a padding error, not a result.
    EXPECT_FALSE(aes128CbcPkcs7Decrypt(hexBytes(expected), key, iv).has_value());
}

TEST(Aes128Cbc, PaddingLengthAndRoundTripForEveryLengthUpToThreeBlocks)
{
    const std::string key = "Qm7rTx2LpW9cVb4N", iv = "h3KdZ8vNq1RtYe6M";
    for (std::size_t n = 0; n <= 48; ++n) {
        Bytes plain(n);
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
        const Bytes cipher = aes128CbcPkcs7Encrypt(plain, key, iv);
        EXPECT_EQ(cipher.size(), 16 * (n / 16 + 1)) << "n=" << n;
        const auto back = aes128CbcPkcs7Decrypt(cipher, key, iv);
        ASSERT_TRUE(back.has_value()) << "n=" << n;
        EXPECT_EQ(*back, plain) << "n=" << n;
    }
}

struct PaddingCase {
    const char* name;
    std::string lastBlockHex; // plain text of the last block before encryption
    std::optional<std::size_t> plainSize;
};

class Aes128CbcPadding : public ::testing::TestWithParam<PaddingCase> { };

TEST_P(Aes128CbcPadding, DecryptChecksEveryPaddingByte)
{
    const Bytes key = hexBytes("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = hexBytes("000102030405060708090a0b0c0d0e0f");
    Bytes blocks = hexBytes("6bc1bee22e409f96e93d7e117393172a");
    const Bytes last = hexBytes(GetParam().lastBlockHex);
    blocks.insert(blocks.end(), last.begin(), last.end());
    const auto result = aes128CbcPkcs7Decrypt(rawCbcEncrypt(blocks, key, iv), key, iv);
    ASSERT_EQ(result.has_value(), GetParam().plainSize.has_value());
    if (result) {
        EXPECT_EQ(result->size(), *GetParam().plainSize);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Aes128CbcPadding,
    ::testing::Values(PaddingCase { "OneByte", "000102030405060708090a0b0c0d0e01", 31 },
        PaddingCase { "FullBlock", "10101010101010101010101010101010", 16 },
        PaddingCase { "FiveBytes", "000102030405060708090a0505050505", 27 },
        PaddingCase { "ZeroLastByte", "000102030405060708090a0b0c0d0e00", std::nullopt },
        PaddingCase { "AboveSixteen", "000102030405060708090a0b0c0d0e11", std::nullopt },
        PaddingCase { "Inconsistent", "000102030405060708090a0b0c0d0302", std::nullopt },
        PaddingCase { "FirstPadByteWrong", "11101010101010101010101010101010", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Aes128Cbc, RejectsMalformedInput)
{
    const std::string key = "Qm7rTx2LpW9cVb4N", iv = "h3KdZ8vNq1RtYe6M";
    EXPECT_FALSE(aes128CbcPkcs7Decrypt(Bytes {}, key, iv).has_value());
    EXPECT_FALSE(aes128CbcPkcs7Decrypt(Bytes(15, 1), key, iv).has_value());
    EXPECT_FALSE(aes128CbcPkcs7Decrypt(Bytes(17, 1), key, iv).has_value());
    EXPECT_FALSE(aes128CbcPkcs7Decrypt(Bytes(16, 1), "short", iv).has_value());
    EXPECT_TRUE(aes128CbcPkcs7Encrypt("abc", key, "short").empty());
}

TEST(Aes128Cbc, OnlyTheFirstSixteenBytesOfKeyAndIvCount)
{
    const Bytes a = aes128CbcPkcs7Encrypt("payload", "Qm7rTx2LpW9cVb4N", "h3KdZ8vNq1RtYe6M");
    const Bytes b = aes128CbcPkcs7Encrypt("payload", "Qm7rTx2LpW9cVb4N-extra", "h3KdZ8vNq1RtYe6M-extra");
    EXPECT_EQ(a, b);
}

TEST(Aes128Cbc, ProjectConfigRoundTripWithTheConfiguredKey)
{
    const std::string json = R"({"author":{"nickname":"Ann","avatar":"a.png"},"hideAuthor":false})";
    const Bytes cipher = aes128CbcPkcs7Encrypt(json, projectConfigAesKey(), projectConfigAesIv());
    EXPECT_EQ(cipher.size(), 16 * (json.size() / 16 + 1));
    const auto back = aes128CbcPkcs7Decrypt(cipher, projectConfigAesKey(), projectConfigAesIv());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::string(back->begin(), back->end()), json);
}

} // namespace
} // namespace kx
