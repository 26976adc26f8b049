// The session's media-cache front: pictograms, the render-cache tick (through the render cache
// interface; off in this build) and the voice-effect prewarm around the playhead, plus the
// pipeline teardown the session offers its companions.

#include "session/EditorSession.h"

#include "core/atlas/ThumbnailAtlasRegistry.h"
#include "core/audio/AudioMixer.h"
#include "core/audio/voicefx/VoiceFxCache.h"
#include "core/cache/IRenderCacheManager.h"
#include "core/cache/MediaSourceCache.h"
#include "core/pictogram/PictogramCache.h"
#include "core/pictogram/PictogramGenerator.h"
#include "core/pictogram/PictogramWorker.h"
#include "core/preview/PreviewFrameProvider.h"
#include "project/project/Project.h"
#include "proxy/PreviewRenderSize.h"
#include "proxy/ProxyManager.h"
#include "proxy/ProxyPolicy.h"
#include "render/photo/PhotoPreviewCache.h"
#include "session/PlaybackController.h"
#include "session/playback/PlaybackWarmup.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <cmath>

#ifndef KX_RENDER_CACHE
#define KX_RENDER_CACHE 0
#endif

namespace kx {

namespace {
constexpr double kPeaksPerSecond = 480.0;
constexpr int kVoiceFxPrewarmCount = 8;
} // namespace

void EditorSession::teardownVideoPipeline()
{
    if (m_playback)
        m_playback->releaseActivePipeline();
}

void EditorSession::teardownPreroll()
{
    if (m_playback)
        m_playback->teardownPreroll();
}

bool EditorSession::renderCacheEnabled() const
{
    return KX_RENDER_CACHE != 0;
}

void EditorSession::requestPictogram(const QString& absPath)
{
    if (m_pictogramWorker && !absPath.isEmpty())
        m_pictogramWorker->enqueue(absPath.toStdString());
}

QVariantList EditorSession::pictogramLevelBars(const QString& absPath, qint64 beginUs, qint64 durUs, int barCount) const
{
    QVariantList bars;
    if (!m_pictogramCache || absPath.isEmpty() || durUs <= 0 || barCount <= 0 || beginUs < 0)
        return bars;
    const std::optional<std::vector<float>> raw = m_pictogramCache->levelsFor(absPath.toStdString());
    if (!raw || raw->empty())
        return bars;
    const std::int64_t count = static_cast<std::int64_t>(raw->size());
    const std::int64_t lo = static_cast<std::int64_t>(beginUs * 480 / 1000000);
    const std::int64_t hi = std::min<std::int64_t>(count, (beginUs + durUs) * 480 / 1000000);
    if (lo >= count - 1 || lo >= hi)
        return bars;
    const std::int64_t m = hi - lo;
    const double q = static_cast<double>(m) / barCount;
    bars.reserve(barCount);
    for (int i = 0; i < barCount; ++i) {
        const std::int64_t a = static_cast<std::int64_t>(std::floor(i * q));
        std::int64_t b = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil((i + 1) * q)), a + 1);
        b = std::min(b, m);
        float v = 0.0f;
        for (std::int64_t k = std::min(a, m - 1); k < b; ++k)
            v = std::max(v, (*raw)[static_cast<std::size_t>(lo + k)]);
        bars.push_back(static_cast<double>(std::max(0.0f, v)));
    }
    (void)kPeaksPerSecond;
    return bars;
}

void EditorSession::setPictogramCacheSoftLimitBytes(qint64 bytes)
{
    if (bytes < 0 || !m_pictogramCache)
        return;
    m_pictogramCache->setSoftLimitBytes(bytes);
}

void EditorSession::installPictogramGenerator()
{
    if (!m_pictogramWorker)
        return;
    QPointer<EditorSession> guard(this);
    PictogramCache* cache = m_pictogramCache.get();
    proxy::ProxyManager* proxies = m_proxyManager.get();
    m_pictogramWorker->setGenerator([guard, cache, proxies](
                                        const std::string& absPath) -> std::optional<std::vector<float>> {
        // The session outlives its worker (it stops the worker before freeing the cache and the
        // manager); the guard only tells whether the session is being taken apart.
        const std::string decodePath = (guard && proxies) ? proxies->resolve(absPath) : absPath;
        PictogramGenerator::Result r = PictogramGenerator::generate(decodePath);
        SPDLOG_DEBUG("PictogramDecode(main-timeline path): absPath='{}' decodePath='{}' status={} levelArraySize={} "
                     "rawPeakSize={}",
            absPath, decodePath, r.status, r.levels.size(), r.rawLevels.size());
        if (r.status != PictogramGenerator::Ok || r.levels.empty())
            return std::nullopt;
        if (guard && cache)
            cache->storeRawLevels(absPath, std::move(r.rawLevels));
        return std::move(r.levels);
    });
}

void EditorSession::ensureAtlasBuilt(const QString& assetHash, const QString& assetPath, int rotation90Step)
{
    if (!m_atlasRegistry || assetHash.isEmpty() || assetPath.isEmpty() || !hasProject())
        return;
    const std::filesystem::path dir = m_project->directory() / "Asset" / "_thumbs";
    if (m_atlasRegistry->stateFor(assetHash) == ThumbnailAtlasRegistry::Missing
        && m_atlasRegistry->tryLoadFromDisk(assetHash, dir, 0, rotation90Step))
        return;
    m_atlasRegistry->ensureBuilt(assetHash, assetPath, dir, 1, 0, 0, rotation90Step);
}

void EditorSession::tickRenderCache()
{
    IRenderCacheManager* manager = renderCacheManager();
    if (!renderCacheEnabled() || !manager || !hasProject())
        return;
    const bool playing = isPlaying();
    const CompositionFrame frame = composeFrameAtUs(playheadMs() * 1000);
    int visual = 0;
    for (const CompositionLayer* l : CompositionLayer::collectVisualLayers(frame)) {
        if (l->kind == layer_kind::Video || l->kind == layer_kind::Photo)
            ++visual;
    }
    const bool heavy = visual > 1 || frame.transition.active;
    const std::int64_t idleMs = playing ? 0 : 2000; // the idle clock belongs to the cache's own build
    SPDLOG_TRACE("[RENDER-CACHE-TICK] layers={} heavy={} idleMs={} playing={} editing={}", visual, heavy, idleMs,
        playing, false);
    const RenderCacheAction action = decideRenderCacheAction(heavy, idleMs, playing, false, false);
    SPDLOG_TRACE("[RENDER-CACHE-TICK] action={}", renderCacheActionName(action));
    if (action == RenderCacheAction::Build)
        manager->requestBuild(playheadMs() * 1000, 0);
}

void EditorSession::enqueueRenderCacheBuild(qint64 chunk, qint64 startUs, qint64 endUs, quint64 pageId)
{
    if (!renderCacheEnabled() || !renderCacheManager() || !hasProject())
        return;
    (void)chunk;
    (void)startUs;
    (void)endUs;
    (void)pageId;
}

void EditorSession::prewarmVoiceFxForPlayhead(const std::vector<CompositionLayer>& layers, qint64 playheadUs)
{
    if (!m_voiceEffectCatalog.loaded())
        return;
    std::vector<VoiceFxPrewarmCandidate> candidates;
    for (const CompositionLayer& l : layers) {
        if (l.voiceEffect <= 0 || l.uuid.empty() || !m_voiceEffectCatalog.findById(l.voiceEffect))
            continue;
        candidates.push_back({ l.uuid, l.voiceEffect, l.startUs, l.endUs, l.voiceFxShareFromUuid });
    }
    if (candidates.empty())
        return;
    AudioMixer& mixer = AudioMixer::instance();
    for (const VoiceFxPrewarmCandidate& c : selectVoiceFxPrewarmTargets(candidates, playheadUs, kVoiceFxPrewarmCount)) {
        const VoiceEffectEntry* entry = m_voiceEffectCatalog.findById(c.voiceEffectId);
        if (!entry)
            continue;
        mixer.prepareVoiceFx(c.uuid, c.voiceEffectId, VoiceEffectCatalog::paramsFor(*entry),
            AudioMixer::kDefaultSampleRate, AudioMixer::kDefaultChannels, c.voiceFxShareFromUuid);
    }
}

void EditorSession::warmUpAfterRebuild(const std::vector<CompositionLayer>& layers, const CompositionFrame& frame)
{
    if (m_mediaSourceCache)
        m_mediaSourceCache->setMaxEntries(playback::readerCapacityFor(playback::peakDecoderDemand(layers)));
    // Extra decoder lanes are kept only for sources that more than one layer reads.
    const bool extraLanes = (m_mediaSourceCache && m_mediaSourceCache->hasDedicatedInstances())
        || (m_previewFrameProvider && m_previewFrameProvider->hasDedicatedInstances());
    if (extraLanes) {
        const std::vector<std::string> shared = playback::sharedSourcePaths(layers);
        if (m_previewFrameProvider)
            m_previewFrameProvider->pruneDedicatedInstances(shared);
        if (m_mediaSourceCache)
            m_mediaSourceCache->pruneDedicatedInstances(shared);
    }
    if (m_photoPreviewCache) {
        const std::vector<std::string> photos = proxy::photoPathsNearTransition(frame, frame.timeUs, 500000);
        if (!photos.empty()) {
            const QSize canvas = projectCanvasSize();
            const int w = canvas.width() > 0 ? canvas.width() : 1920;
            const int h = canvas.height() > 0 ? canvas.height() : 1080;
            proxy::GpuPreviewHint hint;
            hint.probe();
            m_photoPreviewCache->prewarm(photos, std::max(128, proxy::photoPrewarmLongEdge(w, h, &hint)));
        }
    }
    prewarmVoiceFxForPlayhead(layers, playheadUs());
}

void EditorSession::syncVoiceFxPrewarmToPlayhead()
{
    if (!hasProject())
        return;
    const auto layers = compositionLayersSnapshot();
    if (layers)
        prewarmVoiceFxForPlayhead(*layers, playheadUs());
}

} // namespace kx
