// Preview override, solo, segment play and the foreign (off-timeline) preview.

#include "session/PlaybackController.h"

#include "core/playback/MediaAssetPreviewPlayer.h"
#include "core/preview/PreviewFrameProvider.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

namespace kx {

void PlaybackController::setPreviewOverrideMs(qint64 ms)
{
    if (ms < 0) {
        clearPreviewOverride();
        return;
    }
    const qint64 d = m_session->durationMs();
    if (d > 0 && ms >= d)
        ms = d - 1;
    if (ms * 1000 == m_session->previewOverrideUs()) {
        SPDLOG_TRACE("[{}] skip-dup ms={}", "setPreviewOverrideMs", ms);
        return;
    }
    SPDLOG_TRACE("[{}] ms={}", "setPreviewOverrideMs", ms);
    m_session->setPreviewOverrideUs(ms * 1000); // announces previewFrameSourceChanged
    notifyRepaintOnNextDecode(ms);
}

void PlaybackController::clearPreviewOverride()
{
    if (m_session->previewOverrideUs() == -1)
        return;
    SPDLOG_TRACE("[{}]", "clearPreviewOverride");
    m_session->setPreviewOverrideUs(-1); // announces previewFrameSourceChanged
    notifyRepaintOnNextDecode(m_session->playheadMs());
}

void PlaybackController::setPreviewSoloUuid(const QString& uuid, qint64 frozenMs)
{
    const std::int64_t frozenUs = frozenMs < 1 ? 0 : frozenMs * 1000;
    const std::string id = uuid.toStdString();
    if (m_session->previewSolo() == std::make_pair(id, frozenUs))
        return;
    SPDLOG_TRACE("[{}] uuid={} frozenUs={}", "setPreviewSoloUuid", id, frozenUs);
    m_session->setPreviewSoloUuid(id, frozenUs); // announces previewFrameSourceChanged
}

void PlaybackController::clearPreviewSoloUuid()
{
    const auto [uuid, frozenUs] = m_session->previewSolo();
    if (uuid.empty())
        return;
    SPDLOG_TRACE("[{}]", "clearPreviewSoloUuid");
    m_session->setPreviewSoloUuid({}, frozenUs); // the frozen time stays
}

void PlaybackController::playSegmentMs(qint64 startMs, qint64 endMs)
{
    SPDLOG_DEBUG("[playSegmentMs] startMs={} endMs={}", startMs, endMs);
    m_state.segmentEndMs = endMs;
    m_state.segmentPlaying = true;
    seekImpl(startMs, true);
    play();
}

void PlaybackController::stopSegmentPlay()
{
    m_state.segmentEndMs = -1;
    m_state.segmentPlaying = false;
    pause();
}

bool PlaybackController::startForeignPreview(const QString& path, int assetType, qint64 durationMs)
{
    pause();
    const bool wasActive = m_session->hasAlternatePlayback();
    m_foreignPlayer = std::make_unique<MediaAssetPreviewPlayer>(nullptr, m_mixer);
    if (!m_foreignPlayer->load(path)) {
        spdlog::warn("foreign preview: failed to load {}", path.toStdString());
        m_foreignPlayer.reset();
        if (wasActive) {
            m_session->stopAlternatePlayback(); // announces previewFrameSourceChanged
            if (PreviewFrameProvider* provider = frameProvider())
                provider->flushRingCacheForSlot(0);
        }
        return false;
    }
    const std::int64_t durationUs = durationMs * 1000;
    MediaAssetPreviewPlayer* player = m_foreignPlayer.get();
    player->setKnownDurationUs(durationUs > 0 ? durationUs : 0);
    player->setFrameSink(frameProvider());
    connect(player, &MediaAssetPreviewPlayer::positionMsChanged, m_session, &EditorSession::playheadMsChanged);
    connect(player, &MediaAssetPreviewPlayer::playingChanged, m_session, &EditorSession::playingChanged);
    connect(player, &MediaAssetPreviewPlayer::durationMsChanged, m_session, &EditorSession::durationMsChanged);
    m_session->startAlternatePlayback(path.toStdString(), assetType, durationUs);
    if (assetType == 1)
        player->play();
    return true;
}

void PlaybackController::stopForeignPreview()
{
    if (!m_foreignPlayer)
        return;
    std::unique_ptr<MediaAssetPreviewPlayer> player = std::move(m_foreignPlayer);
    player->disconnect(m_session);
    player->stop();
    player.reset();
    if (PreviewFrameProvider* provider = frameProvider())
        provider->flushRingCacheForSlot(0);
    if (m_session)
        m_session->stopAlternatePlayback(); // announces previewFrameSourceChanged
}

} // namespace kx
