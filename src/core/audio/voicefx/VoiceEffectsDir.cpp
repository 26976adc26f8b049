#include "core/audio/voicefx/VoiceEffectsDir.h"

#include "utils/Paths.h"

#include <QCoreApplication>

#include <filesystem>
#include <system_error>

namespace kx {

std::string findVoiceEffectsDirFrom(const std::string& appDirUtf8)
{
    if (appDirUtf8.empty())
        return {};
    std::error_code ec;
    std::filesystem::path dir = utf8ToPath(appDirUtf8);
    const auto direct = dir / "voice_effects";
    if (std::filesystem::is_directory(direct, ec))
        return pathToUtf8(direct);
    for (int level = 0; level < 4; ++level) {
        const auto candidate = dir / "resources" / "voice_effects";
        if (std::filesystem::is_directory(candidate, ec))
            return pathToUtf8(candidate);
        if (!dir.has_relative_path() || dir.parent_path() == dir)
            break;
        dir = dir.parent_path();
    }
    return {};
}

std::string findVoiceEffectsDir()
{
    if (!QCoreApplication::instance())
        return {};
    return findVoiceEffectsDirFrom(QCoreApplication::applicationDirPath().toStdString());
}

} // namespace kx
