#include "utils/crypto/Secrets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

namespace kx {
namespace {

bool hyphenGroups(std::string_view s)
{
    if (s.empty() || s.front() == '-' || s.back() == '-')
        return false;
    for (char c : s) {
        if (c != '-' && !std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return s.find("--") == std::string_view::npos;
}

TEST(Secrets, BuiltInDefaultsHaveTheirDocumentedShape)
{
    // A deployment may override these through the environment; the shape checks apply only to
    // the built-in values.
    if (std::getenv("KX_PACKAGE_PASSPHRASE") == nullptr) {
        EXPECT_EQ(packagePassphrase().size(), 62u);
        EXPECT_TRUE(hyphenGroups(packagePassphrase()));
    }
    if (std::getenv("KX_PROJECT_CONFIG_AES_KEY") == nullptr) {
        EXPECT_EQ(projectConfigAesKey().size(), 16u);
    }
    if (std::getenv("KX_PROJECT_CONFIG_AES_IV") == nullptr) {
        EXPECT_EQ(projectConfigAesIv().size(), 16u);
    }
    EXPECT_FALSE(elementsAssetSecret().empty());
}

TEST(Secrets, OverrideReplacesTheValueAndOldViewsStayValid)
{
    const std::string_view before = filterArchivePassphrase();
    const std::string copyBefore(before);
    overrideSecret(SecretSetting::FilterArchivePassphrase, "abcde-fghij-klmno");
    EXPECT_EQ(filterArchivePassphrase(), "abcde-fghij-klmno");
    EXPECT_EQ(before, copyBefore); // the earlier view still reads the earlier value
    overrideSecret(SecretSetting::FilterArchivePassphrase, "");
    EXPECT_TRUE(filterArchivePassphrase().empty());
    overrideSecret(SecretSetting::FilterArchivePassphrase, copyBefore);
    EXPECT_EQ(filterArchivePassphrase(), copyBefore);
}

TEST(Secrets, SettingNamesMatchTheBuildAndEnvironmentNames)
{
    EXPECT_EQ(secretSettingName(SecretSetting::PackagePassphrase), "KX_PACKAGE_PASSPHRASE");
    EXPECT_EQ(secretSettingName(SecretSetting::ProjectConfigAesKey), "KX_PROJECT_CONFIG_AES_KEY");
    EXPECT_EQ(secretSettingName(SecretSetting::ProjectConfigAesIv), "KX_PROJECT_CONFIG_AES_IV");
    EXPECT_EQ(secretSettingName(SecretSetting::FilterArchivePassphrase), "KX_CUBE_PWD");
    EXPECT_EQ(secretSettingName(SecretSetting::AiKitZipPassphrase), "KX_AIKIT_ZIP_PASSPHRASE");
    EXPECT_EQ(secretSettingName(SecretSetting::ElementsAssetSecret), "KX_ELEMENTS_ASSET_SECRET");
}

} // namespace
} // namespace kx
