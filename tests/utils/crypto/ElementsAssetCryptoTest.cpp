#include "utils/crypto/ElementsAssetCrypto.h"
#include "utils/crypto/Aes256Gcm.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

const QString kId = QStringLiteral("sticker-7f3a");
constexpr std::int64_t kCreated = 1700000000123;

TEST(ElementsAssetCrypto, RoundTripWithTheSameIdentity)
{
    const QByteArray plain("PNG bytes of an element", 23);
    const auto packed = encryptElementsAssetPacked(plain, kId, kCreated);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->size(), plain.size() + 28);
    const auto back = decryptElementsAssetPacked(*packed, kId, kCreated);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plain);
}

TEST(ElementsAssetCrypto, KeyDependsOnIdentifierAndTime)
{
    const Bytes key = elementsAssetKey(kId, kCreated);
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(elementsAssetKey(kId, kCreated), key);
    EXPECT_NE(elementsAssetKey(kId, kCreated + 1), key);
    EXPECT_NE(elementsAssetKey(QStringLiteral("sticker-7f3b"), kCreated), key);

    const auto packed = encryptElementsAssetPacked("data", kId, kCreated);
    ASSERT_TRUE(packed.has_value());
    EXPECT_FALSE(decryptElementsAssetPacked(*packed, kId, kCreated + 1).has_value());
    EXPECT_FALSE(decryptElementsAssetPacked(*packed, QStringLiteral("other"), kCreated).has_value());
}

TEST(ElementsAssetCrypto, MissingIdentityOrShortInputGivesNothing)
{
    EXPECT_TRUE(elementsAssetKey(QString(), kCreated).empty());
    EXPECT_TRUE(elementsAssetKey(kId, 0).empty());
    EXPECT_TRUE(elementsAssetKey(kId, -5).empty());
    EXPECT_FALSE(encryptElementsAssetPacked("data", kId, 0).has_value());
    EXPECT_FALSE(encryptElementsAssetPacked(QByteArray(), kId, kCreated).has_value());
    EXPECT_FALSE(decryptElementsAssetPacked(QByteArray(27, 'x'), kId, kCreated).has_value());
    EXPECT_FALSE(decryptElementsAssetPacked(QByteArray(28, 'x'), kId, kCreated).has_value());
    const auto packed = encryptElementsAssetPacked("data", kId, kCreated);
    ASSERT_TRUE(packed.has_value());
    EXPECT_FALSE(decryptElementsAssetPacked(*packed, QString(), kCreated).has_value());
}

TEST(ElementsAssetCrypto, InjectedDerivationIsUsedAndCanBeReset)
{
    const Bytes pinned(32, 0x42);
    setElementsAssetKeyDerivation([&](const QString&, std::int64_t) { return pinned; });
    const auto packed = encryptElementsAssetPacked("issued elsewhere", kId, kCreated);
    ASSERT_TRUE(packed.has_value());
    const auto direct = aes256GcmDecryptPacked(*packed, pinned);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(std::string(direct->begin(), direct->end()), "issued elsewhere");

    // A derivation that has no key, or a key of the wrong size, yields nothing.
    setElementsAssetKeyDerivation([](const QString&, std::int64_t) { return Bytes(16, 1); });
    EXPECT_TRUE(elementsAssetKey(kId, kCreated).empty());
    EXPECT_FALSE(decryptElementsAssetPacked(*packed, kId, kCreated).has_value());

    setElementsAssetKeyDerivation({});
    EXPECT_NE(elementsAssetKey(kId, kCreated), pinned);
    EXPECT_FALSE(decryptElementsAssetPacked(*packed, kId, kCreated).has_value());
}

} // namespace
} // namespace kx
