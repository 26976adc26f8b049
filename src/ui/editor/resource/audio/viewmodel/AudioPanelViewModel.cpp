#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"

#include "core/audio/AudioFilePlayer.h"
#include "service/CloudMusicClient.h"
#include "ui/editor/resource/audio/data/SoundEffectLibrary.h"
#include "ui/editor/resource/audio/viewmodel/AudioPanelGate.h"
#include "ui/editor/resource/media/data/DurationProbe.h"
#include "utils/Paths.h"
#include "utils/i18n/I18nManager.h"

#include <QClipboard>
#include <QCollator>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace fs = std::filesystem;

namespace kx::audio {

namespace {

QString qtext(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string asciiLower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QString trKey(const char* key, const char* english)
{
    return I18nManager::instance().tr(QString::fromLatin1(key), QString::fromLatin1(english));
}

constexpr const char* kFavoritesId = "favorites";

fs::path defaultMusicCacheDir()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    return toFsPath(cache + QStringLiteral("/kx/library/audio/music"));
}

} // namespace

fs::path customLibraryRoot()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (location.isEmpty())
        return {};
    return toFsPath(location + QStringLiteral("/custom/library/audio"));
}

AudioPanelViewModel::AudioPanelViewModel(EditorSession* session, AudioFilePlayer* player, QObject* parent)
    : AudioPanelViewModel(makeLibrarySessionPort(session), player, {}, parent)
{
}

AudioPanelViewModel::AudioPanelViewModel(
    std::unique_ptr<LibrarySessionPort> session, AudioFilePlayer* player, AudioPanelOptions options, QObject* parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_player(player)
    , m_options(std::move(options))
    , m_navModel(new AudioNavModel(this))
    , m_listModel(new AudioListModel(this))
    , m_libraryRoot(customLibraryRoot())
    , m_store(m_libraryRoot, m_libraryRoot)
    , m_favorites(m_libraryRoot)
    , m_soundFxDir(m_options.soundEffectsDir ? *m_options.soundEffectsDir
                                             : toFsPath(resolveBuiltinAssetPath(QStringLiteral("SoundEffects"))))
    , m_gate(std::make_shared<ResultGate>(this))
{
    m_musicCacheDir = m_options.musicCacheDir ? *m_options.musicCacheDir : defaultMusicCacheDir();
    if (!m_musicCacheDir.empty()) {
        std::error_code ec;
        fs::create_directories(m_musicCacheDir, ec);
    }
    m_client = m_options.makeCloudClient ? m_options.makeCloudClient(this) : new CloudMusicClient(this);
    if (m_player) {
        connect(m_player, &AudioFilePlayer::playingChanged, this, &AudioPanelViewModel::playerChanged);
        connect(m_player, &AudioFilePlayer::finished, this, &AudioPanelViewModel::playerChanged);
        connect(m_player, &AudioFilePlayer::positionChanged, this, &AudioPanelViewModel::positionChanged);
    }
    connect(m_client, &CloudMusicClient::trackDownloadProgress, this, &AudioPanelViewModel::onTrackDownloadProgress);
    connect(m_client, &CloudMusicClient::trackDownloadFinished, this, &AudioPanelViewModel::onTrackDownloadFinished);
    if (m_session)
        m_store.setMediaSourceCache(m_session->mediaSourceCache());
    init();
    refreshMusicListIfNeeded();
}

AudioPanelViewModel::~AudioPanelViewModel()
{
    // Import results still on their way are dropped; copies already made stay unfiled. Requests
    // of the client still running report to no one.
    m_gate->close();
    delete m_client;
    m_client = nullptr;
}

media::DurationProbe AudioPanelViewModel::makeProbeFn() const
{
    return m_options.probe ? m_options.probe : media::readerDurationProbe();
}

void AudioPanelViewModel::init()
{
    const media::DurationProbe probe = makeProbeFn();
    m_favorites.load();
    if (!m_soundFxDir.empty())
        m_soundFxFolders = SoundEffectLibrary::load(m_soundFxDir, probe);
    m_store.load(probe);
    ensureDefaultFolders();
    QSettings settings;
    m_favoritesFilter = settings.value(QString::fromLatin1(kFavoritesFilterKey), 0).toInt();
    m_sortAscending = settings.value(QString::fromLatin1(kSortAscendingKey), true).toBool();
    restoreSelectedNode();
    rebuildNav();
    rebuildList();
}


// ---- Lookups ----

bool AudioPanelViewModel::isBranchNodeId(std::string_view nodeId)
{
    return nodeId == "favorites" || nodeId == "music" || nodeId == "soundfx" || nodeId == "yourmusic"
        || nodeId == "yoursoundfx";
}

const AudioAsset* AudioPanelViewModel::findAsset(const std::string& uniqueId) const
{
    for (const std::vector<AudioFolder>* list : allFolderLists()) {
        for (const AudioFolder& folder : *list) {
            for (const AudioAsset& asset : folder.assets) {
                if (asset.uniqueId == uniqueId)
                    return &asset;
            }
        }
    }
    return nullptr;
}

const AudioFolder* AudioPanelViewModel::findCustomFolder(const std::string& folderId) const
{
    for (const std::vector<AudioFolder>* list :
        std::array<const std::vector<AudioFolder>*, 2> { &m_store.yourMusic(), &m_store.yourSoundFx() }) {
        for (const AudioFolder& folder : *list) {
            if (folder.folderId == folderId)
                return &folder;
        }
    }
    return nullptr;
}

std::array<const std::vector<AudioFolder>*, 4> AudioPanelViewModel::allFolderLists() const
{
    return { &m_musicPacks, &m_soundFxFolders, &m_store.yourMusic(), &m_store.yourSoundFx() };
}

bool AudioPanelViewModel::isExpanded(const std::string& nodeId) const
{
    const auto it = m_expanded.find(nodeId);
    return it != m_expanded.end() && it->second;
}

// ---- Selection state ----

void AudioPanelViewModel::restoreSelectedNode()
{
    QSettings settings;
    m_selectedNodeId = settings.value(QString::fromLatin1(kLastNodeKey), QString::fromLatin1(kFavoritesId))
                           .toString()
                           .toStdString();
    if (isBranchNodeId(m_selectedNodeId))
        return;
    if (const AudioFolder* album = findCustomFolder(m_selectedNodeId))
        m_expanded[album->branch == AudioBranch::YourSoundFx ? "yoursoundfx" : "yourmusic"] = true;
    else
        m_expanded["soundfx"] = true;
}

void AudioPanelViewModel::persistSelectedNode()
{
    QSettings settings;
    settings.setValue(QString::fromLatin1(kLastNodeKey), qtext(m_selectedNodeId));
}

bool AudioPanelViewModel::importVisible() const
{
    return !isBranchNodeId(m_selectedNodeId) && findCustomFolder(m_selectedNodeId) != nullptr;
}

QString AudioPanelViewModel::emptyText() const
{
    if (favoritesActive())
        return {};
    const AudioFolder* album = isBranchNodeId(m_selectedNodeId) ? nullptr : findCustomFolder(m_selectedNodeId);
    if (album && album->assets.empty())
        return trKey("audio.empty.import_hint", "Import Music");
    return trKey("audio.empty.no_audio", "No audio");
}

// ---- Tree and list ----

void AudioPanelViewModel::rebuildNav()
{
    std::vector<AudioNavRow> rows;
    const auto header = [&](const char* id, const char* key, const char* english, const char* icon, AudioBranch branch,
                            bool expandable) {
        AudioNavRow row;
        row.nodeId = id;
        row.title = trKey(key, english).toStdString();
        row.iconName = icon;
        row.depth = 0;
        row.branch = static_cast<std::int32_t>(branch);
        row.expandable = expandable;
        row.expanded = expandable && isExpanded(row.nodeId);
        row.selected = row.nodeId == m_selectedNodeId;
        rows.push_back(std::move(row));
    };
    const auto children = [&](const char* headerId, const std::vector<AudioFolder>& folders, bool custom) {
        if (folders.empty() || !isExpanded(headerId))
            return;
        for (const AudioFolder& folder : folders) {
            AudioNavRow row;
            row.nodeId = folder.folderId;
            row.title = folder.displayName;
            row.depth = 1;
            row.branch = static_cast<std::int32_t>(folder.branch);
            row.selected = folder.folderId == m_selectedNodeId;
            row.custom = custom;
            rows.push_back(std::move(row));
        }
    };
    header("favorites", "audio.nav.favorites", "Favorites", "favorites.svg", AudioBranch::Favorites, false);
    header("music", "audio.nav.music", "Music", "music.svg", AudioBranch::Music, !m_musicPacks.empty());
    children("music", m_musicPacks, false);
    header("soundfx", "audio.nav.sound_fx", "Sound FX", "soundfx.svg", AudioBranch::SoundFx, !m_soundFxFolders.empty());
    children("soundfx", m_soundFxFolders, false);
    header("yourmusic", "audio.nav.your_music", "Your Music", "folder-inactive.svg", AudioBranch::YourMusic, true);
    children("yourmusic", m_store.yourMusic(), true);
    header("yoursoundfx", "audio.nav.your_sound_fx", "Your Sound FX", "folder-inactive.svg", AudioBranch::YourSoundFx,
        true);
    children("yoursoundfx", m_store.yourSoundFx(), true);
    m_navModel->setRows(std::move(rows));
}

void AudioPanelViewModel::rebuildList()
{
    const std::string needle = asciiLower(m_searchText);
    const auto matches = [&](const AudioAsset& a) {
        return needle.empty() || asciiLower(a.displayName).find(needle) != std::string::npos;
    };
    std::vector<AudioAsset> list;
    if (favoritesActive()) {
        std::optional<AudioKind> kind;
        if (m_favoritesFilter == 1)
            kind = AudioKind::Music;
        else if (m_favoritesFilter == 2)
            kind = AudioKind::SoundEffect;
        const auto lists = allFolderLists();
        list = m_favorites.favoriteAssets({ lists.begin(), lists.end() }, kind);
        std::erase_if(list, [&](const AudioAsset& a) { return !matches(a); });
    } else if (!isBranchNodeId(m_selectedNodeId)) {
        const AudioFolder* found = nullptr;
        for (const std::vector<AudioFolder>* folders : allFolderLists()) {
            for (const AudioFolder& folder : *folders) {
                if (folder.folderId == m_selectedNodeId) {
                    found = &folder;
                    break;
                }
            }
            if (found)
                break;
        }
        if (found) {
            for (const AudioAsset& a : found->assets) {
                if (matches(a))
                    list.push_back(a);
            }
        }
    }
    // Sort keys are made once per entry, not once per comparison.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        keys.emplace_back(collator.sortKey(qtext(list[i].displayName)), i);
    if (m_sortAscending)
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    else
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) > 0; });
    std::vector<AudioAsset> sorted;
    sorted.reserve(list.size());
    for (const auto& key : keys) {
        AudioAsset& a = list[key.second];
        a.favorite = m_favorites.contains(a.uniqueId);
        sorted.push_back(std::move(a));
    }
    m_listModel->setAssets(std::move(sorted));
    if (!m_playingId.isEmpty())
        m_listModel->setSelectedId(m_playingId);
    emit listChanged();
}

// ---- Operations ----

void AudioPanelViewModel::selectNode(const QString& nodeId)
{
    std::string id = nodeId.toStdString();
    if (id == m_selectedNodeId)
        return;
    m_selectedNodeId = std::move(id);
    m_searchText.clear();
    persistSelectedNode();
    rebuildNav();
    rebuildList();
    fetchPackTracks(m_selectedNodeId);
    emit selectionChanged();
}

void AudioPanelViewModel::toggleExpand(const QString& nodeId)
{
    bool& expanded = m_expanded[nodeId.toStdString()];
    expanded = !expanded;
    rebuildNav();
}

void AudioPanelViewModel::setSearchText(const QString& text)
{
    std::string value = text.toStdString();
    if (value == m_searchText)
        return;
    m_searchText = std::move(value);
    rebuildList();
}

void AudioPanelViewModel::setFavoritesFilter(int value)
{
    if (value == m_favoritesFilter)
        return;
    m_favoritesFilter = value;
    QSettings().setValue(QString::fromLatin1(kFavoritesFilterKey), value);
    if (favoritesActive())
        rebuildList();
    emit favoritesFilterChanged();
}

void AudioPanelViewModel::toggleSortDirection()
{
    m_sortAscending = !m_sortAscending;
    QSettings().setValue(QString::fromLatin1(kSortAscendingKey), m_sortAscending);
    rebuildList();
    emit sortAscendingChanged();
}

void AudioPanelViewModel::toggleFavorite(const QString& uniqueId)
{
    const std::string id = uniqueId.toStdString();
    const bool favorite = !m_favorites.contains(id);
    m_favorites.setFavorite(id, favorite);
    m_listModel->setFavorite(uniqueId, favorite);
    if (favoritesActive())
        rebuildList();
    if (uniqueId == m_playingId)
        emit playerChanged();
}

QString AudioPanelViewModel::coverIconForName(const QString& name) const
{
    const auto n = static_cast<std::uint64_t>(name.size());
    std::uint64_t h = n;
    for (const QChar c : name)
        h = h * 257u + c.unicode();
    const std::uint64_t index = ((h << (n % 32)) + h) % 4;
    return QStringLiteral("cover-palette-%1").arg(index + 1);
}

void AudioPanelViewModel::copyToClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
    emit textCopied();
}

} // namespace kx::audio
