// The audio panel's preview of the picked track in the shared single-file player and the hand-off
// of tracks to the timeline.
#include "core/audio/AudioFilePlayer.h"
#include "ui/editor/resource/audio/viewmodel/AudioPanelViewModel.h"
#include "utils/Paths.h"

#include <QUrl>

#include <spdlog/spdlog.h>

namespace kx::audio {

namespace {

QString qtext(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

bool AudioPanelViewModel::playing() const
{
    return m_player && m_player->playing();
}

bool AudioPanelViewModel::playingFavorite() const
{
    return !m_playingId.isEmpty() && m_favorites.contains(m_playingId.toStdString());
}

qint64 AudioPanelViewModel::durationMs() const
{
    return m_player ? m_player->durationUs() / 1000 : 0;
}

qint64 AudioPanelViewModel::positionMs() const
{
    return m_player ? m_player->positionUs() / 1000 : 0;
}

void AudioPanelViewModel::selectRow(const QString& uniqueId)
{
    const std::string id = uniqueId.toStdString();
    const AudioAsset* asset = findAsset(id);
    if (!asset) {
        spdlog::error("AudioPanelViewModel::selectRow: unknown asset {}", id);
        return;
    }
    m_playingId = uniqueId;
    m_playingName = qtext(asset->displayName);
    m_listModel->setSelectedId(uniqueId);
    if (AudioListModel::isDownloaded(*asset)) {
        if (m_player)
            m_player->load(toQString(asset->filePath), 1.0);
    } else {
        // A cloud track not on disk yet: its download starts; the player keeps what it holds.
        startDownloadIfMissing(*asset);
    }
    emit playerChanged();
}

void AudioPanelViewModel::playerPlayPause()
{
    if (m_player)
        m_player->togglePlayPause();
}

void AudioPanelViewModel::playerSeekMs(qint64 ms)
{
    if (m_player)
        m_player->seekMs(ms);
}

void AudioPanelViewModel::playerClose()
{
    if (m_player)
        m_player->stop();
    m_playingId.clear();
    m_playingName.clear();
    m_listModel->setSelectedId(QString());
    emit playerChanged();
}

void AudioPanelViewModel::addToTimeline(const QString& uniqueId)
{
    const std::string id = uniqueId.toStdString();
    const AudioAsset* asset = findAsset(id);
    if (!asset) {
        spdlog::error("AudioPanelViewModel::addToTimeline: unknown asset {}", id);
        return;
    }
    if (!m_session)
        return;
    // The user's own files are named by their file name; catalogue and cloud files are not.
    const QString name = asset->removable ? QString() : qtext(asset->displayName);
    m_session->addMusicItemAtPlayhead(toQString(asset->filePath), name);
}

QString AudioPanelViewModel::assetFileUrl(const QString& uniqueId) const
{
    const AudioAsset* asset = findAsset(uniqueId.toStdString());
    if (!asset || !AudioListModel::isDownloaded(*asset))
        return {};
    return QUrl::fromLocalFile(toQString(asset->filePath)).toString();
}

} // namespace kx::audio
