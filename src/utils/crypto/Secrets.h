#pragma once
// Passphrases and keys the program needs to read and write its own encrypted formats.
//
// Each value is a setting: its default is fixed when the program is built (a CMake cache
// variable of the same name, see crypto/secrets.cmake) and an environment variable of the same
// name, or overrideSecret(), replaces it at run time. An empty value means "not configured":
// the feature that needs it turns itself off. The values are never logged.
#include <string_view>

namespace kx {

enum class SecretSetting {
    PackagePassphrase, // KX_PACKAGE_PASSPHRASE: ZipCrypto passphrase of project packages (.kx)
    ProjectConfigAesKey, // KX_PROJECT_CONFIG_AES_KEY: AES-128 key of a package's .projectConfig
    ProjectConfigAesIv, // KX_PROJECT_CONFIG_AES_IV: CBC IV of a package's .projectConfig
    FilterArchivePassphrase, // KX_CUBE_PWD: ZipCrypto passphrase of .kxcube filter archives
    AiKitZipPassphrase, // KX_AIKIT_ZIP_PASSPHRASE: passphrase of the AI kit zip
    ElementsAssetSecret, // KX_ELEMENTS_ASSET_SECRET: master secret of the elements asset keys
};

// The package zip passphrase (62 ASCII characters in hyphen-separated groups by default).
std::string_view packagePassphrase();
// Text whose first 16 bytes are the AES-128 key / CBC IV of `.projectConfig`.
std::string_view projectConfigAesKey();
std::string_view projectConfigAesIv();
// Passphrase of `.kxcube` filter archives; empty in a build configured without it.
std::string_view filterArchivePassphrase();
// Passphrase of the AI kit zip; empty in a build configured without it.
std::string_view aiKitZipPassphrase();
// Secret from which the per-asset keys of elements assets are derived.
std::string_view elementsAssetSecret();

// The current value of a setting. The returned view stays valid for the life of the process,
// also after a later override.
std::string_view secretValue(SecretSetting which);
// Replaces a setting for the rest of the run (tests, or a deployment that injects its secrets).
void overrideSecret(SecretSetting which, std::string_view value);
// Name of the build setting and environment variable of a secret.
std::string_view secretSettingName(SecretSetting which);

} // namespace kx
