// The only translation unit that sees the build-time secret values. CMake passes each one as a
// list of byte values (crypto/secrets.cmake) so that any character survives the command line.
#include "utils/crypto/BuiltInSecrets.h"

#ifndef KX_PACKAGE_PASSPHRASE_BYTES
#define KX_PACKAGE_PASSPHRASE_BYTES
#endif
#ifndef KX_PROJECT_CONFIG_AES_KEY_BYTES
#define KX_PROJECT_CONFIG_AES_KEY_BYTES
#endif
#ifndef KX_PROJECT_CONFIG_AES_IV_BYTES
#define KX_PROJECT_CONFIG_AES_IV_BYTES
#endif
#ifndef KX_CUBE_PWD_BYTES
#define KX_CUBE_PWD_BYTES
#endif
#ifndef KX_AIKIT_ZIP_PASSPHRASE_BYTES
#define KX_AIKIT_ZIP_PASSPHRASE_BYTES
#endif
#ifndef KX_ELEMENTS_ASSET_SECRET_BYTES
#define KX_ELEMENTS_ASSET_SECRET_BYTES
#endif

namespace kx::detail {
namespace {

// Each array ends with a 0 that is not part of the value.
constexpr char kPackagePassphrase[] = { KX_PACKAGE_PASSPHRASE_BYTES 0 };
constexpr char kProjectConfigAesKey[] = { KX_PROJECT_CONFIG_AES_KEY_BYTES 0 };
constexpr char kProjectConfigAesIv[] = { KX_PROJECT_CONFIG_AES_IV_BYTES 0 };
constexpr char kFilterArchivePassphrase[] = { KX_CUBE_PWD_BYTES 0 };
constexpr char kAiKitZipPassphrase[] = { KX_AIKIT_ZIP_PASSPHRASE_BYTES 0 };
constexpr char kElementsAssetSecret[] = { KX_ELEMENTS_ASSET_SECRET_BYTES 0 };

template <std::size_t N> constexpr std::string_view view(const char (&bytes)[N])
{
    return std::string_view(bytes, N - 1);
}

} // namespace

std::string_view builtInSecret(SecretSetting which)
{
    switch (which) {
    case SecretSetting::PackagePassphrase:
        return view(kPackagePassphrase);
    case SecretSetting::ProjectConfigAesKey:
        return view(kProjectConfigAesKey);
    case SecretSetting::ProjectConfigAesIv:
        return view(kProjectConfigAesIv);
    case SecretSetting::FilterArchivePassphrase:
        return view(kFilterArchivePassphrase);
    case SecretSetting::AiKitZipPassphrase:
        return view(kAiKitZipPassphrase);
    case SecretSetting::ElementsAssetSecret:
        return view(kElementsAssetSecret);
    }
    return {};
}

} // namespace kx::detail
