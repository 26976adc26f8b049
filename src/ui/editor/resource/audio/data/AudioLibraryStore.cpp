#include "ui/editor/resource/audio/data/AudioLibraryStore.h"

#include "core/media/MediaSourceReader.h"
#include "project/assets/ImportAsset.h"
#include "ui/editor/resource/media/data/MediaExtensions.h"
#include "utils/Paths.h"
#include "utils/json/JsonFile.h"

#include <QUuid>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kx::audio {

namespace {

std::vector<AudioFolder> parseFolders(const json& array, AudioBranch branch, const media::DurationProbe& probe)
{
    std::vector<AudioFolder> folders;
    for (const json& element : array) {
        if (!element.is_object())
            throw json::type_error::create(302, "folder is not an object", &element);
        AudioFolder folder;
        if (const auto it = element.find("folderId"); it != element.end())
            folder.folderId = it->get<std::string>();
        if (const auto it = element.find("displayName"); it != element.end())
            folder.displayName = it->get<std::string>();
        folder.branch = branch;
        if (const auto assets = element.find("assets"); assets != element.end() && assets->is_array()) {
            for (const json& entry : *assets) {
                AudioAsset asset = entry.get<AudioAsset>();
                asset.removable = true;
                if (asset.durationUs == 0 && probe)
                    asset.durationUs = probe(asset.filePath);
                folder.assets.push_back(std::move(asset));
            }
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

json foldersToJson(const std::vector<AudioFolder>& folders)
{
    json array = json::array();
    for (const AudioFolder& folder : folders) {
        json assets = json::array();
        for (const AudioAsset& asset : folder.assets)
            assets.push_back(asset);
        array.push_back(json {
            { "folderId", folder.folderId }, { "displayName", folder.displayName }, { "assets", std::move(assets) } });
    }
    return array;
}

// The id names a directory below the media root that may be removed with everything in it.
bool isSafeFolderDirId(const std::string& folderId)
{
    const std::string_view prefix = AudioLibraryStore::kUserFolderPrefix;
    return folderId.compare(0, prefix.size(), prefix) == 0 && folderId.find("..") == std::string::npos
        && folderId.find('/') == std::string::npos && folderId.find('\\') == std::string::npos;
}

} // namespace

AudioLibraryStore::AudioLibraryStore(fs::path storeDir, fs::path mediaRoot)
    : m_storeDir(std::move(storeDir))
    , m_mediaRoot(std::move(mediaRoot))
{
}

void AudioLibraryStore::load(const media::DurationProbe& probe)
{
    const fs::path file = storeFilePath();
    std::error_code ec;
    if (!fs::exists(file, ec) && !fs::exists(backupPathFor(file), ec))
        return; // first start: nothing to read, nothing to report
    const std::optional<json> doc = readJsonFromFile(file);
    bool interpreted = doc.has_value() && doc->is_object();
    if (interpreted) {
        try {
            if (const auto it = doc->find("yourMusic"); it != doc->end() && it->is_array())
                m_yourMusic = parseFolders(*it, AudioBranch::YourMusic, probe);
            if (const auto it = doc->find("yourSoundFx"); it != doc->end() && it->is_array())
                m_yourSoundFx = parseFolders(*it, AudioBranch::YourSoundFx, probe);
        } catch (const json::exception& e) {
            spdlog::warn("AudioLibraryStore: failed to parse audio_library.json: {}", e.what());
            m_yourMusic.clear();
            m_yourSoundFx.clear();
            interpreted = false;
        }
    }
    media::keepUnreadableStoreFile(file, interpreted);
}

bool AudioLibraryStore::save()
{
    std::error_code ec;
    fs::create_directories(m_storeDir, ec);
    if (ec) {
        spdlog::error("AudioLibraryStore::save: cannot create store dir {}: {}", pathToUtf8(m_storeDir), ec.message());
        return false;
    }
    const json root { { "yourMusic", foldersToJson(m_yourMusic) }, { "yourSoundFx", foldersToJson(m_yourSoundFx) } };
    if (!media::writeStoreJsonFile(storeFilePath(), root)) {
        spdlog::warn("AudioLibraryStore::save: failed to write audio_library.json");
        return false;
    }
    return true;
}

AudioFolder* AudioLibraryStore::folderById(std::string_view folderId)
{
    for (std::vector<AudioFolder>* list : { &m_yourMusic, &m_yourSoundFx }) {
        const auto it
            = std::find_if(list->begin(), list->end(), [&](const AudioFolder& f) { return f.folderId == folderId; });
        if (it != list->end())
            return &*it;
    }
    return nullptr;
}

const AudioFolder* AudioLibraryStore::findFolder(std::string_view folderId) const
{
    return const_cast<AudioLibraryStore*>(this)->folderById(folderId);
}

fs::path AudioLibraryStore::folderMediaDir(const AudioFolder& folder) const
{
    return m_mediaRoot / (folder.branch == AudioBranch::YourSoundFx ? "sfx" : "music") / utf8ToPath(folder.folderId);
}

std::string AudioLibraryStore::createFolder(AudioBranch branch, const std::string& displayName)
{
    if (branch != AudioBranch::YourMusic && branch != AudioBranch::YourSoundFx) {
        spdlog::error("AudioLibraryStore::createFolder: invalid branch (must be YourMusic or YourSoundFx)");
        return {};
    }
    AudioFolder folder;
    folder.folderId = kUserFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    folder.displayName = displayName;
    folder.branch = branch;
    std::string id = folder.folderId;
    (branch == AudioBranch::YourMusic ? m_yourMusic : m_yourSoundFx).push_back(std::move(folder));
    save();
    return id;
}

bool AudioLibraryStore::deleteFolder(const std::string& folderId)
{
    for (std::vector<AudioFolder>* list : { &m_yourMusic, &m_yourSoundFx }) {
        const auto it
            = std::find_if(list->begin(), list->end(), [&](const AudioFolder& f) { return f.folderId == folderId; });
        if (it == list->end())
            continue;
        if (!isSafeFolderDirId(folderId)) {
            spdlog::warn(
                "AudioLibraryStore::deleteFolder: refusing to remove media dir for suspicious folderId: {}", folderId);
        } else {
            std::error_code ec;
            fs::remove_all(folderMediaDir(*it), ec);
            if (ec)
                spdlog::warn(
                    "AudioLibraryStore::deleteFolder: could not remove media dir for {}: {}", folderId, ec.message());
        }
        list->erase(it);
        save();
        return true;
    }
    spdlog::warn("AudioLibraryStore::deleteFolder: folder not found: {}", folderId);
    return false;
}

bool AudioLibraryStore::renameFolder(const std::string& folderId, const std::string& displayName)
{
    AudioFolder* folder = folderById(folderId);
    if (!folder) {
        spdlog::warn("AudioLibraryStore::renameFolder: folder not found: {}", folderId);
        return false;
    }
    folder->displayName = displayName;
    save();
    return true;
}

bool AudioLibraryStore::removeAsset(const std::string& folderId, const std::string& uniqueId)
{
    AudioFolder* folder = folderById(folderId);
    if (!folder) {
        spdlog::warn("AudioLibraryStore::removeAsset: folder not found: {}", folderId);
        return false;
    }
    const auto it = std::find_if(
        folder->assets.begin(), folder->assets.end(), [&](const AudioAsset& a) { return a.uniqueId == uniqueId; });
    if (it == folder->assets.end()) {
        spdlog::warn("AudioLibraryStore::removeAsset: asset {} not found in {}", uniqueId, folderId);
        return false;
    }
    const fs::path file = it->filePath;
    folder->assets.erase(it);
    // A file another entry still plays (a hand-edited library) stays.
    bool referenced = false;
    for (const std::vector<AudioFolder>* list : { &m_yourMusic, &m_yourSoundFx }) {
        for (const AudioFolder& f : *list) {
            referenced = referenced || std::any_of(f.assets.begin(), f.assets.end(), [&](const AudioAsset& a) {
                return a.filePath == file;
            });
        }
    }
    if (!referenced && !file.empty()) {
        m_deleter.setMediaSourceCache(mediaCache);
        m_deleter.deleteLater(file);
    }
    save();
    return true;
}

bool AudioLibraryStore::resolveImportTarget(const std::string& folderId, fs::path& directory, AudioKind& kind) const
{
    const AudioFolder* folder = findFolder(folderId);
    if (!folder) {
        spdlog::error("AudioLibraryStore::resolveImportTarget: folder not found: {}", folderId);
        return false;
    }
    kind = folder->branch == AudioBranch::YourSoundFx ? AudioKind::SoundEffect : AudioKind::Music;
    directory = folderMediaDir(*folder);
    return true;
}

std::optional<AudioAsset> AudioLibraryStore::prepareImport(
    const fs::path& directory, AudioKind kind, const fs::path& source, const media::DurationProbe& probe)
{
    const std::string extension = media::lowerAsciiExtension(source);
    if (!isAudioSourceExtension(extension)) {
        spdlog::warn(
            "AudioLibraryStore::prepareImport: unsupported audio type '{}' for {}", extension, pathToUtf8(source));
        return std::nullopt;
    }
    {
        MediaSourceReader reader;
        const bool hasAudio = reader.open(pathToUtf8(source)) == 0 && reader.info().hasAudio;
        reader.close();
        if (!hasAudio) {
            spdlog::warn("AudioLibraryStore::prepareImport: no audio stream in '{}'", pathToUtf8(source));
            return std::nullopt;
        }
    }
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        spdlog::error(
            "AudioLibraryStore::prepareImport: cannot create directory {}: {}", pathToUtf8(directory), ec.message());
        return std::nullopt;
    }
    // Names are stored in JSON: the copy gets the file name as valid UTF-8 (undecodable bytes of a
    // Linux name replaced), so the stored path names the copy.
    const fs::path fileName = utf8ToPath(media::validUtf8(pathToUtf8(source.filename())));
    std::string reserveError;
    const std::optional<fs::path> destination = media::reserveDestinationPath(directory, fileName, reserveError);
    if (!destination) {
        spdlog::error("AudioLibraryStore::prepareImport: copy_file failed {} -> {}: {}", pathToUtf8(source),
            pathToUtf8(directory / fileName), reserveError);
        return std::nullopt;
    }
    fs::copy_file(source, *destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        spdlog::error("AudioLibraryStore::prepareImport: copy_file failed {} -> {}: {}", pathToUtf8(source),
            pathToUtf8(*destination), ec.message());
        std::error_code ignored;
        fs::remove(*destination, ignored);
        return std::nullopt;
    }
    if (!media::flushFileData(*destination))
        spdlog::warn("AudioLibraryStore::prepareImport: could not flush {} to disk", pathToUtf8(*destination));
    AudioAsset asset;
    asset.uniqueId = media::validUtf8(contentHashFileName(source));
    asset.displayName = pathToUtf8(fileName.stem());
    asset.filePath = *destination;
    asset.durationUs = probe ? probe(*destination) : 0;
    asset.kind = kind;
    asset.removable = true;
    return asset;
}

void AudioLibraryStore::deletePreparedCopy(const AudioAsset& prepared) const
{
    if (prepared.filePath.empty())
        return;
    for (const std::vector<AudioFolder>* list : { &m_yourMusic, &m_yourSoundFx }) {
        for (const AudioFolder& f : *list) {
            for (const AudioAsset& a : f.assets) {
                if (a.filePath == prepared.filePath)
                    return;
            }
        }
    }
    std::error_code ignored;
    fs::remove(prepared.filePath, ignored);
}

std::optional<AudioAsset> AudioLibraryStore::commitPreparedImport(const std::string& folderId, AudioAsset prepared)
{
    AudioFolder* folder = folderById(folderId);
    if (!folder) {
        spdlog::error("AudioLibraryStore::commitPreparedImport: folder not found: {}", folderId);
        deletePreparedCopy(prepared);
        return std::nullopt;
    }
    for (const AudioAsset& existing : folder->assets) {
        if (existing.uniqueId == prepared.uniqueId) {
            AudioAsset copy = existing;
            deletePreparedCopy(prepared);
            return copy;
        }
    }
    prepared.folderId = folderId;
    folder->assets.push_back(prepared);
    save();
    return prepared;
}

} // namespace kx::audio
