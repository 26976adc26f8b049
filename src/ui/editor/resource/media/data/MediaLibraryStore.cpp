#include "ui/editor/resource/media/data/MediaLibraryStore.h"

#include "project/assets/ImportAsset.h"
#include "ui/editor/resource/media/data/MediaExtensions.h"
#include "utils/Paths.h"

#include <QUuid>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

namespace kx::media {

namespace {

// A folder id that is safe to turn into a sub-folder of the media root to delete: a user folder
// id with nothing that could leave the root. Ids read from a hand-edited file may hold anything.
bool isRemovableFolderDirId(const std::string& folderId)
{
    const std::string_view prefix = kUserFolderPrefix;
    return folderId.size() > prefix.size() && folderId.compare(0, prefix.size(), prefix) == 0
        && folderId.find("..") == std::string::npos && folderId.find('/') == std::string::npos
        && folderId.find('\\') == std::string::npos;
}

} // namespace

MediaLibraryStore::MediaLibraryStore(fs::path storeDir, fs::path mediaRoot)
    : m_storeDir(std::move(storeDir))
    , m_mediaRoot(std::move(mediaRoot))
{
}

MediaFolder* MediaLibraryStore::folderById(std::string_view folderId)
{
    const auto it = std::find_if(
        m_folders.begin(), m_folders.end(), [&](const MediaFolder& f) { return f.folderId == folderId; });
    return it == m_folders.end() ? nullptr : &*it;
}

const MediaFolder* MediaLibraryStore::findFolder(std::string_view folderId) const
{
    return const_cast<MediaLibraryStore*>(this)->folderById(folderId);
}

std::vector<MediaAsset> MediaLibraryStore::favoriteAssets() const
{
    std::vector<MediaAsset> out;
    std::unordered_set<std::string> seen;
    for (const MediaFolder& folder : m_folders) {
        for (const MediaAsset& a : folder.assets) {
            if (a.favorite && seen.insert(a.uniqueId).second)
                out.push_back(a);
        }
    }
    return out;
}

std::string MediaLibraryStore::createFolder(const std::string& displayName)
{
    std::string id = kUserFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    m_folders.push_back({ id, displayName, false, false, {} });
    save();
    return id;
}

bool MediaLibraryStore::renameFolder(const std::string& folderId, const std::string& displayName)
{
    MediaFolder* folder = folderById(folderId);
    if (!folder) {
        spdlog::warn("MediaLibraryStore::renameFolder: folder not found: {}", folderId);
        return false;
    }
    if (folder->builtin) {
        spdlog::warn("MediaLibraryStore::renameFolder: built-in folder is not renamable: {}", folderId);
        return false;
    }
    folder->displayName = displayName;
    save();
    return true;
}

bool MediaLibraryStore::deleteFolder(const std::string& folderId)
{
    const auto it = std::find_if(
        m_folders.begin(), m_folders.end(), [&](const MediaFolder& f) { return f.folderId == folderId; });
    if (it == m_folders.end()) {
        spdlog::warn("MediaLibraryStore::deleteFolder: folder not found: {}", folderId);
        return false;
    }
    if (it->builtin) {
        spdlog::warn("MediaLibraryStore::deleteFolder: built-in folder is not deletable: {}", folderId);
        return false;
    }
    m_folders.erase(it);
    if (isRemovableFolderDirId(folderId)) {
        std::error_code ec;
        fs::remove_all(m_mediaRoot / utf8ToPath(folderId), ec);
        if (ec)
            spdlog::warn(
                "MediaLibraryStore::deleteFolder: could not remove media dir for {}: {}", folderId, ec.message());
    } else {
        spdlog::warn(
            "MediaLibraryStore::deleteFolder: refusing to remove media dir for suspicious folderId: {}", folderId);
    }
    save();
    return true;
}

std::optional<MediaAsset> MediaLibraryStore::prepareImport(
    const fs::path& destDir, const fs::path& source, const DurationProbe& probe, const std::string& requestedId)
{
    const std::string extension = lowerAsciiExtension(source);
    if (!isMediaExtension(extension)) {
        spdlog::warn(
            "MediaLibraryStore::prepareImport: unsupported media type '{}' for {}", extension, pathToUtf8(source));
        return std::nullopt;
    }
    // Names are stored in JSON: the copy gets the file name as valid UTF-8 (undecodable bytes of a
    // Linux name replaced), so the stored path names the copy.
    const std::string uniqueId = validUtf8(requestedId.empty() ? contentHashFileName(source) : requestedId);
    const std::string fileName = validUtf8(pathToUtf8(source.filename()));
    std::error_code ec;
    fs::create_directories(destDir, ec);
    std::string reserveError;
    const std::optional<fs::path> destination = reserveDestinationPath(destDir, utf8ToPath(fileName), reserveError);
    if (!destination) {
        spdlog::error("MediaLibraryStore::prepareImport: copy failed {} -> {}: {}", pathToUtf8(source),
            pathToUtf8(destDir / utf8ToPath(fileName)), reserveError);
        return std::nullopt;
    }
    // The destination is the empty file reserved for this import: the copy replaces it.
    fs::copy_file(source, *destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        spdlog::error("MediaLibraryStore::prepareImport: copy failed {} -> {}: {}", pathToUtf8(source),
            pathToUtf8(*destination), ec.message());
        std::error_code ignored;
        fs::remove(*destination, ignored);
        return std::nullopt;
    }
    if (!flushFileData(*destination))
        spdlog::warn("MediaLibraryStore::prepareImport: could not flush {} to disk", pathToUtf8(*destination));
    MediaAsset asset;
    asset.uniqueId = uniqueId;
    asset.displayName = fileName;
    asset.filePath = *destination;
    asset.type = mediaTypeForExtension(extension);
    asset.durationUs = asset.type == MediaType::Video && probe ? probe(*destination) : 0;
    return asset;
}

void MediaLibraryStore::deletePreparedCopy(const MediaAsset& prepared) const
{
    if (prepared.filePath.empty())
        return;
    // Never the file of a filed record (a caller handing a record back twice).
    for (const MediaFolder& folder : m_folders) {
        for (const MediaAsset& a : folder.assets) {
            if (a.filePath == prepared.filePath)
                return;
        }
    }
    std::error_code ignored;
    fs::remove(prepared.filePath, ignored);
}

std::optional<MediaAsset> MediaLibraryStore::commitPreparedImport(
    const std::string& folderId, MediaAsset prepared, std::int64_t addedAtMs)
{
    MediaFolder* folder = folderById(folderId);
    if (!folder) {
        spdlog::error("MediaLibraryStore::commitPreparedImport: folder not found: {}", folderId);
        deletePreparedCopy(prepared);
        return std::nullopt;
    }
    if (folder->readOnly) {
        spdlog::warn("MediaLibraryStore::commitPreparedImport: read-only folder rejects import: {}", folderId);
        deletePreparedCopy(prepared);
        return std::nullopt;
    }
    for (const MediaAsset& existing : folder->assets) {
        if (existing.uniqueId == prepared.uniqueId) {
            MediaAsset copy = existing;
            deletePreparedCopy(prepared);
            return copy;
        }
    }
    prepared.folderId = folderId;
    prepared.addedAtMs = addedAtMs;
    folder->assets.push_back(prepared);
    save();
    spdlog::info("MediaLibraryStore: imported '{}' into folder {}", prepared.displayName, folderId);
    return prepared;
}

void MediaLibraryStore::ensureBuiltinAsset(const std::string& folderId, const std::string& uniqueId,
    const std::string& displayName, const fs::path& filePath, MediaType type, std::int64_t addedAtMs)
{
    MediaFolder* folder = folderById(folderId);
    if (!folder) {
        spdlog::warn("MediaLibraryStore::ensureBuiltinAsset: folder not found: {}", folderId);
        return;
    }
    for (const MediaAsset& a : folder->assets) {
        if (a.uniqueId == uniqueId)
            return;
    }
    MediaAsset asset;
    asset.uniqueId = uniqueId;
    asset.folderId = folderId;
    asset.displayName = displayName;
    asset.filePath = filePath;
    asset.type = type;
    asset.addedAtMs = addedAtMs;
    folder->assets.push_back(std::move(asset));
    save();
}

void MediaLibraryStore::setAssetOrder(const std::string& folderId, const std::vector<std::string>& orderedIds)
{
    MediaFolder* folder = folderById(folderId);
    if (!folder)
        return;
    bool changed = false;
    for (std::size_t i = 0; i < orderedIds.size(); ++i) {
        const auto it = std::find_if(folder->assets.begin(), folder->assets.end(),
            [&](const MediaAsset& a) { return a.uniqueId == orderedIds[i]; });
        const auto position = static_cast<std::int64_t>(i + 1);
        if (it != folder->assets.end() && it->addedAtMs != position) {
            it->addedAtMs = position;
            changed = true;
        }
    }
    if (changed)
        save();
}

bool MediaLibraryStore::anyOtherFolderHolds(std::string_view folderId, const std::string& uniqueId) const
{
    for (const MediaFolder& folder : m_folders) {
        if (folder.folderId == folderId)
            continue;
        for (const MediaAsset& a : folder.assets) {
            if (a.uniqueId == uniqueId)
                return true;
        }
    }
    return false;
}

bool MediaLibraryStore::setFavorite(const std::string& uniqueId, bool favorite)
{
    bool changed = false;
    for (MediaFolder& folder : m_folders) {
        for (MediaAsset& a : folder.assets) {
            if (a.uniqueId == uniqueId && a.favorite != favorite) {
                a.favorite = favorite;
                changed = true;
            }
        }
    }
    if (!changed)
        return false;
    if (favorite) {
        ensureFavoriteCopy(uniqueId);
    } else if (anyOtherFolderHolds(kFavoriteFolderId, uniqueId)) {
        // Unmarked: the copy goes while the asset still lives elsewhere; an asset imported straight
        // into Favorite keeps its only record there.
        removeFavoriteCopy(uniqueId);
    }
    save();
    return true;
}

void MediaLibraryStore::ensureFavoriteCopy(const std::string& uniqueId)
{
    MediaFolder* favorites = folderById(kFavoriteFolderId);
    if (!favorites)
        return;
    for (const MediaAsset& a : favorites->assets) {
        if (a.uniqueId == uniqueId)
            return;
    }
    const MediaAsset* source = nullptr;
    for (const MediaFolder& folder : m_folders) {
        if (folder.folderId == kFavoriteFolderId)
            continue;
        const auto it = std::find_if(
            folder.assets.begin(), folder.assets.end(), [&](const MediaAsset& a) { return a.uniqueId == uniqueId; });
        if (it != folder.assets.end()) {
            source = &*it;
            break;
        }
    }
    if (!source)
        return;
    const fs::path dir = m_mediaRoot / kFavoriteFolderId;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path fileName = utf8ToPath(validUtf8(pathToUtf8(source->filePath.filename())));
    std::string reserveError;
    const std::optional<fs::path> destination = reserveDestinationPath(dir, fileName, reserveError);
    if (!destination) {
        spdlog::warn("MediaLibraryStore::ensureFavoriteCopy: copy failed {} -> {}: {}", pathToUtf8(source->filePath),
            pathToUtf8(dir / fileName), reserveError);
        return;
    }
    fs::copy_file(source->filePath, *destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        spdlog::warn("MediaLibraryStore::ensureFavoriteCopy: copy failed {} -> {}: {}", pathToUtf8(source->filePath),
            pathToUtf8(*destination), ec.message());
        std::error_code ignored;
        fs::remove(*destination, ignored);
        return;
    }
    MediaAsset copy = *source;
    copy.folderId = kFavoriteFolderId;
    copy.filePath = *destination;
    copy.favorite = true;
    copy.thumbPath.clear();
    favorites->assets.push_back(std::move(copy));
}

void MediaLibraryStore::removeFavoriteCopy(const std::string& uniqueId)
{
    MediaFolder* favorites = folderById(kFavoriteFolderId);
    if (!favorites)
        return;
    const auto it = std::find_if(favorites->assets.begin(), favorites->assets.end(),
        [&](const MediaAsset& a) { return a.uniqueId == uniqueId; });
    if (it == favorites->assets.end())
        return;
    const fs::path file = it->filePath;
    favorites->assets.erase(it);
    releaseFile(file);
}

void MediaLibraryStore::releaseFile(const fs::path& file)
{
    for (const MediaFolder& folder : m_folders) {
        for (const MediaAsset& a : folder.assets) {
            if (a.filePath == file)
                return;
        }
    }
    m_deleter.deleteLater(file);
}

bool MediaLibraryStore::removeAsset(const std::string& folderId, const std::string& uniqueId)
{
    MediaFolder* folder = folderById(folderId);
    if (!folder) {
        spdlog::warn("MediaLibraryStore::removeAsset: folder not found: {}", folderId);
        return false;
    }
    if (folder->readOnly) {
        spdlog::warn("MediaLibraryStore::removeAsset: read-only folder rejects removal: {}", folderId);
        return false;
    }
    const auto it = std::find_if(
        folder->assets.begin(), folder->assets.end(), [&](const MediaAsset& a) { return a.uniqueId == uniqueId; });
    if (it == folder->assets.end()) {
        spdlog::warn("MediaLibraryStore::removeAsset: asset {} not found in {}", uniqueId, folderId);
        return false;
    }
    const fs::path file = it->filePath;
    const bool wasFavorite = it->favorite;
    folder->assets.erase(it);
    if (folderId == kFavoriteFolderId) {
        for (MediaFolder& other : m_folders) {
            for (MediaAsset& a : other.assets) {
                if (a.uniqueId == uniqueId)
                    a.favorite = false;
            }
        }
    } else if (wasFavorite && !anyOtherFolderHolds(kFavoriteFolderId, uniqueId)) {
        // The last record outside Favorite is gone: its favourite copy goes too.
        removeFavoriteCopy(uniqueId);
    }
    save();
    releaseFile(file);
    return true;
}

void MediaLibraryStore::setThumbPath(const std::string& uniqueId, const fs::path& thumbPath)
{
    for (MediaFolder& folder : m_folders) {
        for (MediaAsset& a : folder.assets) {
            if (a.uniqueId == uniqueId)
                a.thumbPath = thumbPath;
        }
    }
}

} // namespace kx::media
