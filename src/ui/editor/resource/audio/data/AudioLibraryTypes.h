#pragma once
// Records shared by the whole audio library: the user's library store, the built-in sound-effect
// catalogue, the favourites and the audio panel.
#include "ui/editor/resource/media/data/MediaLibraryTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kx::audio {

enum class AudioKind : std::int32_t { Music = 0, SoundEffect = 1 };

// Roots of the audio panel's navigation tree.
enum class AudioBranch : std::int32_t { Favorites = 0, Music = 1, SoundFx = 2, YourMusic = 3, YourSoundFx = 4 };

// One playable entry; a value type.
struct AudioAsset {
    // Library entries: content-hash name; catalogue sounds: "<folder id>,<identifier>".
    std::string uniqueId;
    std::string folderId;
    std::string displayName;
    std::filesystem::path filePath; // absolute
    std::int64_t durationUs = 0; // 0: unknown
    AudioKind kind = AudioKind::Music;
    bool favorite = false; // not persisted: filled from the favourites before display
    std::string downloadUrl; // cloud tracks only; not persisted
    std::string artist;
    std::string license;
    bool removable = false; // the user's own library entries only; not persisted
};

struct AudioFolder {
    std::string folderId;
    std::string displayName;
    AudioBranch branch = AudioBranch::YourMusic;
    std::int32_t sortIndex = 0;
    std::vector<AudioAsset> assets;
};

// The six persisted keys "uniqueId", "folderId", "displayName", "filePath" (UTF-8), "durationUs" and
// "kind" (1 for a sound effect, else 0). Reading throws the JSON library's type error for a key of
// another type; a missing key keeps the record's default. "kind" reads as SoundEffect only for 1.
void to_json(nlohmann::json& j, const AudioAsset& asset);
void from_json(const nlohmann::json& j, AudioAsset& asset);

// Lower-case extension with its dot: the audio formats and the video containers (whose sound track
// can be imported; the video containers are the editor's shared video rule).
bool isAudioSourceExtension(std::string_view extension);

// Known and shorter than 5 seconds: 1 <= durationUs <= 4'999'999.
constexpr bool isSoundEffectDuration(std::int64_t durationUs)
{
    return durationUs >= 1 && durationUs <= 4'999'999;
}

} // namespace kx::audio
