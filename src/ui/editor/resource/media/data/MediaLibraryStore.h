#pragma once
// The user's media library: an ordered list of folders (Default, Favorite, then the user's own
// libraries) of photo and video records, kept in "media_library.json" in the store folder. Each
// record's file is a copy below the media root, in the sub-folder named after its folder id.
//
// A plain object used on the GUI thread only (no lock, no signals: the owner refreshes its views
// after its calls). Two kinds of work leave that thread: prepareImport, a static step that checks,
// hashes and copies one file on a worker, and file deletions, each on a detached thread. Every
// change saves the whole file; no file problem reaches a caller as an exception (failures are
// logged and give a false or empty result).
#include "ui/editor/resource/media/data/LibraryFiles.h"
#include "ui/editor/resource/media/data/MediaLibraryTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kx {
class MediaSourceCache;
}

namespace kx::media {

class MediaLibraryStore {
public:
    static constexpr const char* kFileName = "media_library.json";

    // No file access; no folders until load.
    MediaLibraryStore(std::filesystem::path storeDir, std::filesystem::path mediaRoot);

    // Not owned; its readers of a file are closed before the file is deleted. May be null.
    void setMediaSourceCache(MediaSourceCache* cache) { m_deleter.setMediaSourceCache(cache); }
    // Replaces what the deletion thread runs (tests); empty restores removeFileWithRetry.
    void setFileRemover(BackgroundFileDeleter::Remover remover) { m_deleter.setRemover(std::move(remover)); }

    const std::filesystem::path& storeDir() const { return m_storeDir; }
    const std::filesystem::path& mediaRoot() const { return m_mediaRoot; }
    std::filesystem::path storeFilePath() const { return m_storeDir / kFileName; }

    // Replaces the folders with the file's content and makes sure Default and Favorite exist (saving
    // when one had to be added). Video records without a duration get the probe's answer.
    void load(const DurationProbe& probe);
    // Writes the whole library; false (logged) when it could not be written.
    bool save();

    const std::vector<MediaFolder>& folders() const { return m_folders; }
    const MediaFolder* findFolder(std::string_view folderId) const;
    // Records marked favourite, folder by folder, the first record of each id only.
    std::vector<MediaAsset> favoriteAssets() const;

    // Appends a user folder "userlib-<uuid>" named as given; saves; returns its id.
    std::string createFolder(const std::string& displayName);
    bool renameFolder(const std::string& folderId, const std::string& displayName);
    // Removes a user folder and its media sub-folder.
    bool deleteFolder(const std::string& folderId);

    // Worker-safe: checks the type, names the content, copies the source into `destDir` under a free
    // name and probes a video's duration. Touches no store state. The record is not in any folder
    // yet; hand it to commitPreparedImport on the GUI thread.
    static std::optional<MediaAsset> prepareImport(const std::filesystem::path& destDir,
        const std::filesystem::path& source, const DurationProbe& probe, const std::string& requestedId);
    // Files a prepared record into the folder. A missing or read-only folder deletes the prepared
    // copy and gives nothing; a folder that already holds the id deletes the copy and gives the
    // existing record.
    std::optional<MediaAsset> commitPreparedImport(
        const std::string& folderId, MediaAsset prepared, std::int64_t addedAtMs);

    void ensureBuiltinAsset(const std::string& folderId, const std::string& uniqueId, const std::string& displayName,
        const std::filesystem::path& filePath, MediaType type, std::int64_t addedAtMs);
    // The i-th id of the list (from 1) becomes the addedAtMs of the folder's first record with that id.
    void setAssetOrder(const std::string& folderId, const std::vector<std::string>& orderedIds);

    // Sets the flag on every record of the id; keeps a copy in Favorite while marked. True when a
    // record changed.
    bool setFavorite(const std::string& uniqueId, bool favorite);
    // Copies the first record of the id into Favorite (file included) unless it is already there.
    void ensureFavoriteCopy(const std::string& uniqueId);

    bool removeAsset(const std::string& folderId, const std::string& uniqueId);
    // Memory only.
    void setThumbPath(const std::string& uniqueId, const std::filesystem::path& thumbPath);

private:
    MediaFolder* folderById(std::string_view folderId);
    bool anyOtherFolderHolds(std::string_view folderId, const std::string& uniqueId) const;
    void removeFavoriteCopy(const std::string& uniqueId);
    // Deletes the file in the background unless a record still refers to it.
    void releaseFile(const std::filesystem::path& file);
    void deletePreparedCopy(const MediaAsset& prepared) const;
    bool ensureDefaultFolders();

    std::filesystem::path m_storeDir;
    std::filesystem::path m_mediaRoot;
    std::vector<MediaFolder> m_folders;
    BackgroundFileDeleter m_deleter;
};

} // namespace kx::media
