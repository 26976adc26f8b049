#pragma once
// Where downloaded music files came from: the audio library panel registers, per local file, the
// pack, the track id and its asset key; the import controller looks a file up when it creates a
// music item so the item keeps its link to the cloud source. In memory only, process-wide,
// guarded by one mutex; values are copied in and out.
//
// Paths are keyed case- and separator-insensitively, the way the target platform compares them:
// "\" becomes "/", the path is normalised lexically, then lower-cased.
#include <QString>

#include <optional>
#include <string>

namespace kx {

struct DownloadedTrackSource {
    std::string packId;
    std::string trackId; // must not be empty for the entry to be stored
    std::string assetKey; // "<pack entry id>,<track md5>"

    bool operator==(const DownloadedTrackSource&) const = default;
};

// The registry key of a UTF-8 path.
QString normalizedPathKey(const std::string& path);

// Inserts or replaces; nothing for an empty path or an empty trackId.
void registerDownloadedTrackSource(const std::string& path, const DownloadedTrackSource& value);

// A copy of the registered value; empty for an empty or unknown path.
std::optional<DownloadedTrackSource> findDownloadedTrackSource(const std::string& path);

} // namespace kx
