// The Music branch of the audio panel: the service's packs and their tracks, kept in JSON caches so
// the branch shows at once on the next start, and track downloads with progress.
#include "service/CloudMusicClient.h"
#include "core/audio/AudioFilePlayer.h"
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"
#include "utils/Paths.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace kx::audio {

namespace {

constexpr std::string_view kPackPrefix = "folder-";

// A service-given text used as a file-name component: not empty, not "." or "..", no separators.
bool isPlainComponent(const std::string& s)
{
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\:") == std::string::npos;
}

std::optional<json> readJsonFile(const fs::path& path)
{
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json root = json::parse(text, nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    return root;
}

bool writeJsonFile(const fs::path& path, const json& object)
{
    if (path.empty())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        spdlog::warn("AudioPanelViewModel: failed to open cache file for write: {}", pathToUtf8(path));
        return false;
    }
    out << object.dump();
    return static_cast<bool>(out);
}

std::string stringAt(const json& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double numberAt(const json& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number())
        return 0.0;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : 0.0;
}

std::int64_t toInt64(double v)
{
    constexpr double kLimit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
}

std::string packIdFromFolderId(const std::string& folderId)
{
    return folderId.size() > kPackPrefix.size() ? folderId.substr(kPackPrefix.size()) : std::string();
}

QString extensionOf(const std::string& downloadUrl)
{
    const QString suffix = QFileInfo(QUrl(QString::fromStdString(downloadUrl)).path()).suffix();
    return suffix.isEmpty() ? QStringLiteral("mp3") : suffix;
}

} // namespace

std::int64_t AudioPanelViewModel::now() const
{
    return m_options.nowSeconds ? m_options.nowSeconds() : QDateTime::currentSecsSinceEpoch();
}

fs::path AudioPanelViewModel::musicListCachePath() const
{
    return m_musicCacheDir.empty() ? fs::path() : m_musicCacheDir / "pack-list.json";
}

fs::path AudioPanelViewModel::musicPackCachePath(const std::string& packId) const
{
    if (m_musicCacheDir.empty() || !isPlainComponent(packId))
        return {};
    std::error_code ec;
    fs::create_directories(m_musicCacheDir / "tracks", ec);
    return m_musicCacheDir / "tracks" / utf8ToPath(packId + ".json");
}

void AudioPanelViewModel::refreshMusicListIfNeeded()
{
    ++m_musicRefreshCount;
    if (m_packListFetchInFlight)
        return;
    const std::optional<json> cache = readJsonFile(musicListCachePath());
    if (m_musicPacks.empty() && cache) {
        std::vector<AudioFolder> packs;
        if (const auto list = cache->find("packs"); list != cache->end() && list->is_array()) {
            for (const json& element : *list) {
                if (!element.is_object())
                    continue;
                AudioFolder folder;
                folder.folderId = stringAt(element, "folderId");
                folder.displayName = stringAt(element, "displayName");
                folder.sortIndex = static_cast<std::int32_t>(std::clamp(numberAt(element, "sortIndex"), -2.0e9, 2.0e9));
                folder.branch = AudioBranch::Music;
                if (!folder.folderId.empty())
                    packs.push_back(std::move(folder));
            }
        }
        if (!packs.empty()) {
            m_musicPacks = std::move(packs);
            rebuildNav();
            rebuildList();
        }
    }
    const bool selectedIsPack = std::any_of(m_musicPacks.begin(), m_musicPacks.end(),
        [&](const AudioFolder& f) { return f.folderId == m_selectedNodeId; });
    if (selectedIsPack) {
        m_expanded["music"] = true;
        fetchPackTracks(m_selectedNodeId);
        rebuildNav();
    }
    const std::int64_t fetchedAt = cache ? toInt64(numberAt(*cache, "fetchedAt")) : 0;
    if (!cache || fetchedAt <= 0 || now() - fetchedAt > kMusicListMaxAgeSeconds) {
        m_packListFetchInFlight = true;
        m_client->fetchPackList(this, [this](std::vector<CloudMusicPack> packs, bool ok) {
            onPackList(std::move(packs), ok);
        });
    }
}

void AudioPanelViewModel::onPackList(std::vector<CloudMusicPack> packs, bool ok)
{
    m_packListFetchInFlight = false;
    if (!ok) {
        spdlog::warn("AudioPanelViewModel: refreshMusicListIfNeeded failed, keeping cached Music branch");
        return;
    }
    std::stable_sort(packs.begin(), packs.end(),
        [](const CloudMusicPack& a, const CloudMusicPack& b) { return a.typeIndex < b.typeIndex; });
    std::vector<AudioFolder> folders;
    json list = json::array();
    for (const CloudMusicPack& pack : packs) {
        AudioFolder folder;
        folder.folderId = std::string(kPackPrefix) + pack.packId;
        folder.displayName = pack.title;
        folder.branch = AudioBranch::Music;
        folder.sortIndex = pack.typeIndex;
        list.push_back({ { "folderId", folder.folderId }, { "displayName", folder.displayName },
            { "sortIndex", folder.sortIndex } });
        folders.push_back(std::move(folder));
    }
    m_musicPacks = std::move(folders);
    writeJsonFile(musicListCachePath(), json { { "fetchedAt", now() }, { "packs", list } });
    rebuildNav();
    rebuildList();
    std::vector<std::pair<std::string, std::string>> ids;
    for (const AudioFolder& folder : m_musicPacks)
        ids.emplace_back(folder.folderId, packIdFromFolderId(folder.folderId));
    for (const auto& [folderId, packId] : ids)
        fetchPackTracksNow(folderId, packId);
}

void AudioPanelViewModel::fetchPackTracks(const std::string& folderId)
{
    const auto it = std::find_if(
        m_musicPacks.begin(), m_musicPacks.end(), [&](const AudioFolder& f) { return f.folderId == folderId; });
    if (it == m_musicPacks.end())
        return;
    const std::string packId = packIdFromFolderId(folderId);
    std::vector<CloudMusicTrack> tracks;
    if (const std::optional<json> cache = readJsonFile(musicPackCachePath(packId))) {
        if (const auto list = cache->find("tracks"); list != cache->end() && list->is_array()) {
            for (const json& element : *list) {
                if (!element.is_object())
                    continue;
                CloudMusicTrack track;
                track.packId = packId;
                track.md5 = stringAt(element, "md5");
                track.title = stringAt(element, "title");
                track.durationUs = toInt64(numberAt(element, "durationUs"));
                track.downloadUrl = stringAt(element, "downloadUrl");
                track.artist = stringAt(element, "artist");
                track.license = stringAt(element, "license");
                track.id = trackIdFromDownloadUrl(track.downloadUrl);
                tracks.push_back(std::move(track));
            }
        }
    }
    if (!tracks.empty()) {
        if (it->assets.empty())
            applyPackTracks(*it, tracks);
        if (m_selectedNodeId == folderId)
            rebuildList();
        return;
    }
    fetchPackTracksNow(folderId, packId);
}

void AudioPanelViewModel::fetchPackTracksNow(const std::string& folderId, const std::string& packId)
{
    if (!m_packFetches.insert(folderId).second)
        return;
    m_client->fetchPackTracks(this, packId, [this, folderId, packId](std::vector<CloudMusicTrack> tracks, bool ok) {
        m_packFetches.erase(folderId);
        if (!ok) {
            spdlog::warn("AudioPanelViewModel: fetchPackTracksNow failed for pack {}", folderId);
            return;
        }
        json list = json::array();
        for (const CloudMusicTrack& t : tracks) {
            list.push_back({ { "md5", t.md5 }, { "title", t.title }, { "durationUs", static_cast<double>(t.durationUs) },
                { "downloadUrl", t.downloadUrl }, { "artist", t.artist }, { "license", t.license } });
        }
        writeJsonFile(musicPackCachePath(packId), json { { "fetchedAt", now() }, { "tracks", list } });
        const auto it = std::find_if(
            m_musicPacks.begin(), m_musicPacks.end(), [&](const AudioFolder& f) { return f.folderId == folderId; });
        if (it == m_musicPacks.end())
            return;
        applyPackTracks(*it, tracks);
        if (m_selectedNodeId == folderId)
            rebuildList();
    });
}

void AudioPanelViewModel::applyPackTracks(AudioFolder& folder, const std::vector<CloudMusicTrack>& tracks)
{
    folder.assets.clear();
    for (const CloudMusicTrack& track : tracks) {
        AudioAsset asset;
        asset.uniqueId = folder.folderId + "," + track.md5;
        asset.folderId = folder.folderId;
        asset.displayName = track.title;
        // Service-given parts of a file name are used only when they are plain names.
        if (!m_musicCacheDir.empty() && isPlainComponent(track.md5)) {
            const QString ext = extensionOf(track.downloadUrl);
            const std::string name = asset.uniqueId + "." + ext.toStdString();
            if (isPlainComponent(name))
                asset.filePath = m_musicCacheDir / "downloads" / utf8ToPath(name);
        }
        asset.durationUs = track.durationUs;
        asset.kind = AudioKind::Music;
        asset.downloadUrl = track.downloadUrl;
        asset.artist = track.artist;
        asset.license = track.license;
        folder.assets.push_back(std::move(asset));
    }
}

bool AudioPanelViewModel::startDownloadIfMissing(const AudioAsset& asset)
{
    if (asset.downloadUrl.empty() || asset.filePath.empty() || AudioListModel::isDownloaded(asset))
        return false;
    const QString id = QString::fromStdString(asset.uniqueId);
    if (m_downloads.contains(id))
        return true;
    m_downloads.insert(id);
    m_listModel->setDownloadProgress(id, 0);
    m_client->startTrackDownload(id, QString::fromStdString(asset.downloadUrl), toQString(asset.filePath));
    return true;
}

void AudioPanelViewModel::onTrackDownloadProgress(const QString& trackId, int percent)
{
    m_listModel->setDownloadProgress(trackId, percent);
}

void AudioPanelViewModel::onTrackDownloadFinished(const QString& trackId, bool ok, const QString& error)
{
    m_downloads.remove(trackId);
    m_listModel->clearDownloadProgress(trackId);
    if (ok) {
        if (trackId == m_playingId && m_player) {
            if (const AudioAsset* asset = findAsset(trackId.toStdString())) {
                m_player->load(toQString(asset->filePath), 1.0);
                emit playerChanged();
            }
        }
        return;
    }
    spdlog::warn("AudioPanelViewModel: track download failed id={} error={}", trackId.toStdString(), error.toStdString());
    if (trackId == m_playingId) {
        m_playingId.clear();
        emit playerChanged();
    }
}

} // namespace kx::audio
