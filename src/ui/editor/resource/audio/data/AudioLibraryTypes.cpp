#include "ui/editor/resource/audio/data/AudioLibraryTypes.h"

#include "core/thumbnails/MediaPathRules.h"
#include "utils/Paths.h"

#include <QString>

#include <algorithm>
#include <array>

namespace kx::audio {

void to_json(nlohmann::json& j, const AudioAsset& asset)
{
    j = nlohmann::json {
        { "uniqueId", asset.uniqueId },
        { "folderId", asset.folderId },
        { "displayName", asset.displayName },
        { "filePath", pathToUtf8(asset.filePath) },
        { "durationUs", asset.durationUs },
        { "kind", asset.kind == AudioKind::SoundEffect ? 1 : 0 },
    };
}

void from_json(const nlohmann::json& j, AudioAsset& asset)
{
    if (!j.is_object())
        throw nlohmann::json::type_error::create(302, "entry is not an object", &j);
    if (const auto it = j.find("uniqueId"); it != j.end())
        asset.uniqueId = it->get<std::string>();
    if (const auto it = j.find("folderId"); it != j.end())
        asset.folderId = it->get<std::string>();
    if (const auto it = j.find("displayName"); it != j.end())
        asset.displayName = it->get<std::string>();
    if (const auto it = j.find("filePath"); it != j.end())
        asset.filePath = utf8ToPath(it->get<std::string>());
    if (const auto it = j.find("durationUs"); it != j.end())
        asset.durationUs = it->is_number_float()
            ? static_cast<std::int64_t>(std::clamp(it->get<double>(), -9.2e18, 9.2e18))
            : it->get<std::int64_t>();
    if (const auto it = j.find("kind"); it != j.end())
        asset.kind = it->get<std::int64_t>() == 1 ? AudioKind::SoundEffect : AudioKind::Music;
}

bool isAudioSourceExtension(std::string_view extension)
{
    static constexpr std::array<std::string_view, 13> kAudioExtensions
        = { ".mp3", ".wav", ".aac", ".flac", ".ogg", ".m4a", ".caf", ".aiff", ".aif", ".wma", ".ac3", ".opus", ".spx" };
    // Exact comparison: callers lower-case first (the shared video rule itself ignores case).
    if (extension.empty()
        || std::any_of(extension.begin(), extension.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return false;
    if (std::find(kAudioExtensions.begin(), kAudioExtensions.end(), extension) != kAudioExtensions.end())
        return true;
    return isVideoPath(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())));
}

} // namespace kx::audio
