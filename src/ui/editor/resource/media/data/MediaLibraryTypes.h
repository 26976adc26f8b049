#pragma once
// Records of the user's media library: folders of photo and video assets whose files the library
// copied below its media root.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kx::media {

enum class MediaType : std::int32_t { Photo = 0, Video = 1 };

// Duration of the media file at a path in microseconds, 0 when it cannot be told. The owner builds
// it (readerDurationProbe); an empty probe means nothing is probed. It may run on any thread.
using DurationProbe = std::function<std::int64_t(const std::filesystem::path&)>;

// One record of one folder; a value type.
struct MediaAsset {
    // Content identity: "<16 hex digits of the XXH3 hash><source extension>" for imports, the owner's
    // file name for built-in assets. Equal ids in different folders denote the same content.
    std::string uniqueId;
    std::string folderId;
    std::string displayName;
    std::filesystem::path filePath; // absolute while in memory
    std::filesystem::path thumbPath; // memory only, never saved
    MediaType type = MediaType::Video;
    std::int64_t durationUs = 0; // 0 for photos and when unknown
    bool favorite = false;
    // Ordering key: import time in ms since the epoch, or the 1-based position of a built-in asset.
    std::int64_t addedAtMs = 0;
};

struct MediaFolder {
    std::string folderId; // also the name of the folder's media sub-folder
    std::string displayName;
    bool builtin = false; // neither renamable nor deletable
    bool readOnly = false; // accepts no imports and no removals
    std::vector<MediaAsset> assets; // insertion order
};

inline constexpr const char* kDefaultFolderId = "default";
inline constexpr const char* kFavoriteFolderId = "favorite";
inline constexpr const char* kUserFolderPrefix = "userlib-";

} // namespace kx::media
