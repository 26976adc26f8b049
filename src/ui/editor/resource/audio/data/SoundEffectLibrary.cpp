#include "ui/editor/resource/audio/data/SoundEffectLibrary.h"

#include "utils/Paths.h"
#include "utils/json/JsonFile.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kx::audio {

namespace {

std::string stringAt(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::string() : it->get<std::string>();
}

// One sound; nullopt when it has no identifier. Throws the JSON library's type error for a key of
// another type.
std::optional<AudioAsset> parseSound(
    const json& sound, const AudioFolder& folder, const fs::path& folderDir, const media::DurationProbe& probe)
{
    if (!sound.is_object())
        throw json::type_error::create(302, "sound is not an object", &sound);
    const std::string identifier = stringAt(sound, "identifier");
    if (identifier.empty())
        return std::nullopt;
    AudioAsset asset;
    asset.uniqueId = folder.folderId + "," + identifier;
    asset.folderId = folder.folderId;
    asset.displayName = sound.contains("name") ? stringAt(sound, "name") : identifier;
    asset.filePath = folderDir / utf8ToPath(identifier);
    asset.kind = AudioKind::SoundEffect;
    double seconds = 0.0;
    if (const auto it = sound.find("durationFloat"); it != sound.end())
        seconds = it->get<double>();
    constexpr double kMaxSeconds = 9.2e12; // keeps the microseconds inside 64 bits
    if (seconds > 0.0)
        asset.durationUs = std::llround(std::min(seconds, kMaxSeconds) * 1e6);
    else if (probe)
        asset.durationUs = probe(asset.filePath);
    return asset;
}

} // namespace

std::vector<AudioFolder> SoundEffectLibrary::load(const fs::path& catalogueDir, const media::DurationProbe& probe)
{
    const fs::path configPath = catalogueDir / "config.json";
    const std::string configUtf8 = pathToUtf8(configPath);
    std::ifstream in(configPath, std::ios::binary);
    std::error_code ec;
    if (!in || fs::is_directory(configPath, ec)) {
        spdlog::error("SoundEffectLibrary: cannot open config at '{}'", configUtf8);
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const json root = parseJsonOrDiscarded(text);
    if (!root.is_array()) {
        spdlog::error("SoundEffectLibrary: malformed config at '{}'", configUtf8);
        return {};
    }
    std::vector<AudioFolder> folders;
    for (const json& element : root) {
        AudioFolder folder;
        try {
            if (!element.is_object())
                throw json::type_error::create(302, "folder is not an object", &element);
            const auto type = element.find("folderType");
            folder.sortIndex = type == element.end() ? 0 : type->get<std::int32_t>();
            folder.folderId = "folder-" + std::to_string(folder.sortIndex);
            folder.displayName = stringAt(element, "folderName");
            folder.branch = AudioBranch::SoundFx;
        } catch (const json::exception& e) {
            spdlog::warn("SoundEffectLibrary: skipped a malformed folder in '{}': {}", configUtf8, e.what());
            continue;
        }
        const fs::path folderDir = catalogueDir / utf8ToPath(folder.displayName);
        if (const auto sounds = element.find("musicAssets"); sounds != element.end() && sounds->is_array()) {
            for (const json& sound : *sounds) {
                try {
                    if (std::optional<AudioAsset> asset = parseSound(sound, folder, folderDir, probe))
                        folder.assets.push_back(std::move(*asset));
                } catch (const json::exception& e) {
                    spdlog::warn("SoundEffectLibrary: skipped a malformed sound of '{}' in '{}': {}",
                        folder.displayName, configUtf8, e.what());
                }
            }
        }
        folders.push_back(std::move(folder));
    }
    std::stable_sort(folders.begin(), folders.end(),
        [](const AudioFolder& a, const AudioFolder& b) { return a.sortIndex < b.sortIndex; });
    return folders;
}

} // namespace kx::audio
