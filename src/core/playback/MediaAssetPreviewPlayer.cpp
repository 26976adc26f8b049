#include "core/playback/MediaAssetPreviewPlayer.h"

#include "core/audio/AudioMixer.h"
#include "core/playback/PlaybackPipeline.h"
#include "core/preview/PreviewFrameProvider.h"

#include <spdlog/spdlog.h>

namespace kx {

MediaAssetPreviewPlayer::MediaAssetPreviewPlayer(QObject* parent, AudioMixer* mixer)
    : QObject(parent)
    , m_mixer(mixer ? mixer : &AudioMixer::instance())
    , m_pipeline(std::make_unique<PlaybackPipeline>())
{
    m_pipeline->setTargetAudioFormat(AudioMixer::kDefaultSampleRate, AudioMixer::kDefaultChannels);
    m_tickTimer.setInterval(kTickMs);
    m_firstFrameTimer.setInterval(kFirstFramePollMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &MediaAssetPreviewPlayer::onTick);
    connect(&m_firstFrameTimer, &QTimer::timeout, this, &MediaAssetPreviewPlayer::pollFirstFrame);
}

MediaAssetPreviewPlayer::~MediaAssetPreviewPlayer()
{
    stop();
}

bool MediaAssetPreviewPlayer::load(const QString& path)
{
    stop();
    // A shut-down pipeline is terminal: every load after the first gets a fresh one.
    if (m_everLoaded) {
        m_pipeline = std::make_unique<PlaybackPipeline>();
        m_pipeline->setTargetAudioFormat(AudioMixer::kDefaultSampleRate, AudioMixer::kDefaultChannels);
    }
    m_everLoaded = true;
    const std::string utf8 = path.toStdString();
    if (!m_pipeline->open(utf8)) {
        spdlog::warn("media asset preview: failed to open {}", utf8);
        m_pipeline->shutdown();
        return false;
    }
    if (!m_pipeline->hasVideo() && !m_pipeline->hasAudio()) {
        spdlog::warn("media asset preview: no usable stream in {}", utf8);
        m_pipeline->shutdown();
        return false;
    }
    m_path = utf8;
    m_rotationDegrees = m_pipeline->rotationDegrees();
    if (m_mixer->hasOutputDevice())
        m_pipeline->setTargetAudioFormat(m_mixer->outputSampleRate(), m_mixer->outputChannels());
    else
        (void)m_mixer->openOutputDevice(AudioMixer::kDefaultSampleRate, AudioMixer::kDefaultChannels);
    m_mixer->resetClock(0);
    m_mixer->setActivePipelineSource(m_path, m_pipeline.get());
    m_mixer->setPaused(true);
    return true;
}

void MediaAssetPreviewPlayer::play()
{
    if (m_path.empty())
        return;
    m_pipeline->play();
    m_mixer->setPaused(false);
    m_playing = true;
    m_tickTimer.start();
    emit playingChanged();
}

void MediaAssetPreviewPlayer::pause()
{
    m_mixer->setPaused(true);
    if (m_pipeline)
        m_pipeline->pause();
    m_playing = false;
    m_tickTimer.stop();
    emit playingChanged();
    emit positionMsChanged();
}

void MediaAssetPreviewPlayer::toggle()
{
    if (m_playing)
        pause();
    else
        play();
}

void MediaAssetPreviewPlayer::seek(qint64 ms)
{
    const std::int64_t product = ms * 1000;
    const std::int64_t targetUs = (product >= 0 && m_durationUs > 0) ? std::min(product, m_durationUs) : 0;
    SPDLOG_DEBUG("[{}] enter ms={} targetUs={} clockBeforeUs={} playing={}", "seek", ms, targetUs, m_mixer->clockUs(),
        m_playing);
    m_mixer->resetClock(targetUs);
    m_mixer->clearClipCaches();
    m_pipeline->seek(targetUs);
    if (!m_path.empty() && m_frameSink) {
        if (!m_playing)
            m_pipeline->play();
        if (!presentFrame()) {
            m_firstFrameRetries = kFirstFrameRetries;
            m_firstFrameTimer.start();
        }
    }
    SPDLOG_DEBUG("[{}] exit clockAfterUs={}", "seek", m_mixer->clockUs());
    emit positionMsChanged();
}

void MediaAssetPreviewPlayer::stop()
{
    m_tickTimer.stop();
    m_firstFrameTimer.stop();
    if (!m_path.empty()) {
        m_mixer->setPaused(true);
        m_mixer->clearActivePipelineSource();
        m_pipeline->shutdown();
        m_path.clear();
    }
    m_durationUs = 0;
    if (m_playing) {
        m_playing = false;
        emit playingChanged();
    }
    emit positionMsChanged();
    emit durationMsChanged();
}

void MediaAssetPreviewPlayer::setKnownDurationUs(qint64 durationUs)
{
    m_durationUs = durationUs > 0 ? durationUs : (m_pipeline ? m_pipeline->durationUs() : 0);
    emit durationMsChanged();
}

qint64 MediaAssetPreviewPlayer::positionMs() const
{
    return m_mixer->clockUs() / 1000;
}

bool MediaAssetPreviewPlayer::presentFrame()
{
    const PlaybackPipeline::TickResult result = m_pipeline->renderTick(m_mixer->clockUs(), true);
    if (result.action != 1 || !result.frame)
        return false;
    if (m_frameSink) {
        m_frameSink->pushPipelineFrame(0, m_path, result.headPtsUs, result.frame, false);
        ++m_framesPresented;
    }
    if (!m_playing)
        m_pipeline->pause();
    return true;
}

void MediaAssetPreviewPlayer::pollFirstFrame()
{
    const bool ok = presentFrame();
    if (!ok && --m_firstFrameRetries > 0)
        return;
    m_firstFrameTimer.stop();
    if (!m_playing)
        m_pipeline->pause();
}

void MediaAssetPreviewPlayer::onTick()
{
    const std::int64_t clock = m_mixer->clockUs();
    const PlaybackPipeline::TickResult result = m_pipeline->renderTick(clock, false);
    SPDLOG_DEBUG("[{}] audioUs={} action={} headPtsUs={} deltaUs={} dropped={}", "onTick", clock, result.action,
        result.headPtsUs, result.deltaUs, result.drops);
    if (result.action == 1 && result.frame && m_frameSink) {
        m_frameSink->pushPipelineFrame(0, m_path, result.headPtsUs, result.frame, false);
        ++m_framesPresented;
    }
    const qint64 pos = m_mixer->clockUs() / 1000;
    if (pos != m_lastPositionMs) {
        m_lastPositionMs = pos;
        emit positionMsChanged();
    }
    if (m_durationUs > 0 && m_mixer->clockUs() >= m_durationUs) {
        m_mixer->setPaused(true);
        m_pipeline->pause();
        m_playing = false;
        m_tickTimer.stop();
        emit playingChanged();
        emit positionMsChanged();
        seek(0);
    }
}

} // namespace kx
