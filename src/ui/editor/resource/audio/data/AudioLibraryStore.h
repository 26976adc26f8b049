#pragma once
// The user's own audio library: folders in two branches (your music, your sound effects), each
// holding entries whose files the store copied into "<media root>/music/<folder id>" or
// "<media root>/sfx/<folder id>". Kept in "audio_library.json" in the store folder.
//
// A plain object used on the GUI thread only; prepareImport is the static worker step of a
// two-phase import (check, copy, probe), commitPreparedImport files its result. Every change saves
// the whole file; removed files are deleted on a detached thread. No file problem reaches a
// caller as an exception.
#include "ui/editor/resource/audio/data/AudioLibraryTypes.h"
#include "ui/editor/resource/media/data/LibraryFiles.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx {
class MediaSourceCache;
}

namespace kx::audio {

class AudioLibraryStore {
public:
    static constexpr const char* kFileName = "audio_library.json";
    static constexpr const char* kUserFolderPrefix = "userfolder-";

    AudioLibraryStore(std::filesystem::path storeDir, std::filesystem::path mediaRoot);

    // The session's shared reader cache (not owned, may be null): its readers of a removed file are
    // closed before the deletion. The owner assigns it while it builds the store.
    MediaSourceCache* mediaCache = nullptr;
    void setMediaSourceCache(MediaSourceCache* cache) { mediaCache = cache; }
    MediaSourceCache* mediaSourceCache() const { return mediaCache; }
    // Replaces what the deletion thread runs (tests); empty restores removeFileWithRetry.
    void setFileRemover(media::BackgroundFileDeleter::Remover remover) { m_deleter.setRemover(std::move(remover)); }

    const std::filesystem::path& storeDir() const { return m_storeDir; }
    const std::filesystem::path& mediaRoot() const { return m_mediaRoot; }
    std::filesystem::path storeFilePath() const { return m_storeDir / kFileName; }

    // Replaces the lists from the file; entries without a duration get the probe's answer.
    void load(const media::DurationProbe& probe);
    // False (logged) when the file could not be written; memory keeps its state either way.
    bool save();

    const std::vector<AudioFolder>& yourMusic() const { return m_yourMusic; }
    const std::vector<AudioFolder>& yourSoundFx() const { return m_yourSoundFx; }
    const AudioFolder* findFolder(std::string_view folderId) const;

    // Only YourMusic and YourSoundFx; "" for another branch.
    std::string createFolder(AudioBranch branch, const std::string& displayName);
    bool deleteFolder(const std::string& folderId);
    bool renameFolder(const std::string& folderId, const std::string& displayName);
    bool removeAsset(const std::string& folderId, const std::string& uniqueId);

    // The folder's media directory and the kind its imports get; false when there is no such folder.
    bool resolveImportTarget(const std::string& folderId, std::filesystem::path& directory, AudioKind& kind) const;
    // Worker-safe: accepts files with a sound stream, copies into `directory` under a free name and
    // probes the copy. Reads no store state.
    static std::optional<AudioAsset> prepareImport(const std::filesystem::path& directory, AudioKind kind,
        const std::filesystem::path& source, const media::DurationProbe& probe);
    // Files the prepared entry; a missing folder deletes the copy and gives nothing, a duplicate
    // (same id in the folder) deletes the copy and gives the existing entry.
    std::optional<AudioAsset> commitPreparedImport(const std::string& folderId, AudioAsset prepared);

    std::filesystem::path folderMediaDir(const AudioFolder& folder) const;

private:
    AudioFolder* folderById(std::string_view folderId);
    void deletePreparedCopy(const AudioAsset& prepared) const;

    std::filesystem::path m_storeDir;
    std::filesystem::path m_mediaRoot;
    std::vector<AudioFolder> m_yourMusic;
    std::vector<AudioFolder> m_yourSoundFx;
    media::BackgroundFileDeleter m_deleter;
};

} // namespace kx::audio
