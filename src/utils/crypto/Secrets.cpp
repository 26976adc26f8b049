#include "utils/crypto/Secrets.h"

#include "utils/crypto/BuiltInSecrets.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

namespace kx {
namespace {

constexpr std::size_t kSettingCount = 6;

std::size_t indexOf(SecretSetting which)
{
    return static_cast<std::size_t>(which);
}

// Values handed out as views must outlive every caller, so each value ever set is kept in a
// store that is never freed; the current value of a setting is an atomic pointer into it.
class SecretStore {
public:
    std::string_view get(SecretSetting which)
    {
        std::call_once(m_initOnce, [this] { initialize(); });
        return *m_current[indexOf(which)].load(std::memory_order_acquire);
    }

    void set(SecretSetting which, std::string_view value)
    {
        std::call_once(m_initOnce, [this] { initialize(); });
        std::lock_guard lock(m_mutex);
        m_current[indexOf(which)].store(&m_values.emplace_back(value), std::memory_order_release);
    }

private:
    void initialize()
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < kSettingCount; ++i) {
            const auto which = static_cast<SecretSetting>(i);
            const std::string name(secretSettingName(which));
            const char* env = std::getenv(name.c_str());
            const std::string& value
                = env ? m_values.emplace_back(env) : m_values.emplace_back(detail::builtInSecret(which));
            m_current[i].store(&value, std::memory_order_release);
        }
    }

    std::once_flag m_initOnce;
    std::mutex m_mutex;
    std::deque<std::string> m_values; // deque: references stay valid as it grows
    std::array<std::atomic<const std::string*>, kSettingCount> m_current {};
};

SecretStore& store()
{
    static auto* instance = new SecretStore; // never destroyed: views may be used during exit
    return *instance;
}

} // namespace

std::string_view secretSettingName(SecretSetting which)
{
    switch (which) {
    case SecretSetting::PackagePassphrase:
        return "KX_PACKAGE_PASSPHRASE";
    case SecretSetting::ProjectConfigAesKey:
        return "KX_PROJECT_CONFIG_AES_KEY";
    case SecretSetting::ProjectConfigAesIv:
        return "KX_PROJECT_CONFIG_AES_IV";
    case SecretSetting::FilterArchivePassphrase:
        return "KX_CUBE_PWD";
    case SecretSetting::AiKitZipPassphrase:
        return "KX_AIKIT_ZIP_PASSPHRASE";
    case SecretSetting::ElementsAssetSecret:
        return "KX_ELEMENTS_ASSET_SECRET";
    }
    return {};
}

std::string_view secretValue(SecretSetting which)
{
    return store().get(which);
}

void overrideSecret(SecretSetting which, std::string_view value)
{
    store().set(which, value);
}

std::string_view packagePassphrase()
{
    return secretValue(SecretSetting::PackagePassphrase);
}

std::string_view projectConfigAesKey()
{
    return secretValue(SecretSetting::ProjectConfigAesKey);
}

std::string_view projectConfigAesIv()
{
    return secretValue(SecretSetting::ProjectConfigAesIv);
}

std::string_view filterArchivePassphrase()
{
    return secretValue(SecretSetting::FilterArchivePassphrase);
}

std::string_view aiKitZipPassphrase()
{
    return secretValue(SecretSetting::AiKitZipPassphrase);
}

std::string_view elementsAssetSecret()
{
    return secretValue(SecretSetting::ElementsAssetSecret);
}

} // namespace kx
