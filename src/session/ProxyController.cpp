#include "session/ProxyController.h"

#include "app/config/DebugOptions.h"
#include "core/cache/MediaSourceCache.h"
#include "core/pictogram/PictogramCache.h"
#include "core/preview/PreviewFrameProvider.h"
#include "project/composition/CompositionLayer.h"
#include "project/project/Project.h"
#include "proxy/ProxyManager.h"
#include "proxy/ProxyPolicy.h"
#include "render/photo/PhotoPreviewCache.h"
#include "session/EditorSession.h"
#include "session/PlaybackController.h"
#include "utils/Paths.h"

#include <QPointer>
#include <QVariant>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

namespace kx {

namespace {

constexpr std::int64_t kLongGopUs = 3000000;

} // namespace

ProxyController::ProxyController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (m_session && m_session->project()) {
        connect(m_session->project(), &Project::opened, this, &ProxyController::wireProxyManagerForOpenProject);
        connect(m_session->project(), &Project::closed, this, &ProxyController::tearDownProxyManagerForCloseProject);
    }
}

ProxyController::~ProxyController() = default;

bool ProxyController::proxiesEnabled() const
{
    QObject* prefs = reinterpret_cast<QObject*>(m_session ? m_session->preferences() : nullptr);
    if (!prefs)
        return false;
    return prefs->property("proxiesEnabled").toBool();
}

bool ProxyController::hardwareEncoderPreferred() const
{
    return m_hardwareProbe ? m_hardwareProbe() : proxy::hardwareH264EncoderPreferred();
}

std::string ProxyController::proxyBaseDir() const
{
    if (!m_session || !m_session->hasProject())
        return {};
    const std::filesystem::path dir = m_session->project()->directory() / "Proxy";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return pathToUtf8(dir);
}

void ProxyController::wireProxyManagerForOpenProject()
{
    proxy::ProxyManager* manager = m_session->proxyManager();
    MediaSourceCache* cache = m_session->mediaSourceCache();
    if (!manager || !cache)
        return;
    m_handledReadyPairs.clear();
    m_prioritizedPaths.clear();
    if (manager->isRunning()) {
        cache->setProxyResolver(nullptr);
        manager->stop();
    }
    const std::string baseDir = proxyBaseDir();
    if (baseDir.empty() || !manager->start(utf8ToPath(baseDir))) {
        spdlog::warn("EditorSession::wireProxyManagerForOpenProject: ProxyManager::start('{}') failed; preview will "
                     "run against original media (no proxies)",
            baseDir);
        return;
    }
    if (m_session->preferences())
        manager->setUseProxiesForPreview(proxiesEnabled());

    QPointer<EditorSession> guard(m_session);
    auto announce = [guard] {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard] {
                if (guard)
                    emit guard->proxyStatusChanged();
            },
            Qt::QueuedConnection);
    };
    manager->setOnProgress([announce](const std::string&, const proxy::ProxyEncodeProgress&) { announce(); });
    manager->setOnStarted([announce](const std::string&, const proxy::ProxyEntry&) { announce(); });
    manager->setOnFailed([announce](const std::string&, const proxy::ProxyEntry&, proxy::ProxyResult) { announce(); });
    QPointer<ProxyController> self(this);
    manager->setOnReady([announce, self, baseDir](const std::string&, const proxy::ProxyEntry& entry) {
        announce();
        const std::string source = entry.originalAbsPath;
        const std::string proxyPath = pathToUtf8(utf8ToPath(baseDir) / utf8ToPath(entry.proxyRelPath));
        QMetaObject::invokeMethod(
            self.data(),
            [self, source, proxyPath] {
                if (self)
                    self->handleProxyReady(source, proxyPath);
            },
            Qt::QueuedConnection);
    });
    cache->setProxyResolver(manager);
    emit m_session->proxyStatusChanged();
    spdlog::info("EditorSession: proxy backend wired (baseDir='{}', useProxiesEnabled={})", baseDir,
        manager->useProxiesForPreview());
}

void ProxyController::tearDownProxyManagerForCloseProject()
{
    proxy::ProxyManager* manager = m_session->proxyManager();
    if (!manager)
        return;
    if (MediaSourceCache* cache = m_session->mediaSourceCache())
        cache->setProxyResolver(nullptr);
    manager->setOnProgress({});
    manager->setOnReady({});
    m_handledReadyPairs.clear();
    m_prioritizedPaths.clear();
    m_readyCallbacks.clear();
    manager->setOnFailed({});
    manager->setOnStarted({});
    manager->stop();
    emit m_session->proxyStatusChanged();
    spdlog::info("EditorSession: proxy backend torn down");
}

void ProxyController::handleProxyReady(const std::string& source, const std::string& proxyPath)
{
    const bool firstReady = m_handledReadyPairs.insert(source + "\n" + proxyPath).second;
    int mainOrig = 0;
    int mainProxy = 0;
    int flushed = 0;
    PreviewFrameProvider* provider = m_session->previewFrameProvider();
    if (firstReady) {
        if (MediaSourceCache* cache = m_session->mediaSourceCache()) {
            mainOrig = cache->evictCachedPathExact(source, false);
            mainProxy = cache->evictCachedPathExact(proxyPath, false);
        }
        if (provider) {
            flushed = provider->flushRingCacheForPath(source);
            provider->markForRefresh();
        }
    }
    bool switched = false;
    if (PlaybackController* playback = m_session->playbackController())
        switched = playback->switchActivePipelineToReadyProxy(source, proxyPath);
    if (!firstReady && switched && provider) {
        flushed = provider->flushRingCacheForPath(source);
        provider->markForRefresh();
    }
    bool pictogramInvalidated = false;
    if (firstReady) {
        if (PictogramCache* pictograms = m_session->pictogramCache(); pictograms && pictograms->remove(source)) {
            pictogramInvalidated = true;
            m_session->requestPictogram(QString::fromStdString(source));
        }
    }
    spdlog::info("[PROXY-SWITCH] ready original='{}' proxy='{}' mainOrigEvicted={} mainProxyEvicted={} "
                 "pipOrigEvicted={} pipProxyEvicted={} previewSlotsFlushed={} playbackSwitched={} "
                 "pictogramInvalidated={} firstReady={}",
        source, proxyPath, mainOrig, mainProxy, 0, 0, flushed, switched, pictogramInvalidated, firstReady);
    emit m_session->playheadMsChanged();
    if (auto it = m_readyCallbacks.find(source); it != m_readyCallbacks.end()) {
        auto callback = std::move(it->second);
        m_readyCallbacks.erase(it);
        if (callback)
            callback(proxyPath);
    }
}

void ProxyController::registerProxyReadyCallback(
    const std::string& sourcePath, std::function<void(const std::string&)> callback)
{
    m_readyCallbacks[sourcePath] = std::move(callback);
}

void ProxyController::prioritizeVisibleLayerProxies(const char* reason)
{
    proxy::ProxyManager* manager = m_session->proxyManager();
    if (!manager || !manager->isRunning() || !manager->useProxiesForPreview())
        return;
    if (!proxiesEnabled() && DebugOptions::longGopAutoProxyDisabled())
        return;
    const CompositionFrame frame = m_session->composeFrameAtUs(m_session->effectivePlayheadMs() * 1000);
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if (layer->kind != layer_kind::Video || layer->sourcePath.empty() || layer->gopUs <= 0)
            continue;
        const std::string& path = layer->sourcePath;
        const std::optional<proxy::ProxyEntry> entry = manager->entryFor(path);
        if (entry
            && (entry->status == proxy::ProxyStatus::Running || entry->status == proxy::ProxyStatus::Ready
                || entry->status == proxy::ProxyStatus::Failed)) {
            m_prioritizedPaths.erase(path);
            continue;
        }
        if (entry && entry->status == proxy::ProxyStatus::Queued && m_prioritizedPaths.count(path))
            continue;
        const std::string hash = manager->enqueue(path, true);
        if (!hash.empty()) {
            m_prioritizedPaths.insert(path);
            spdlog::info("prioritizeVisibleLayerProxies[{}]: enqueued proxy for {}x{} gopUs={} '{}' (hash={})", reason,
                layer->sourceWidth, layer->sourceHeight, layer->gopUs, path, hash);
        }
    }
}

void ProxyController::setInteractiveScrub(bool on)
{
    const bool was = m_interactiveScrub;
    m_interactiveScrub = on;
    if (PreviewFrameProvider* provider = m_session->previewFrameProvider())
        provider->setInteractive(on);
    if (PhotoPreviewCache* photos = m_session->photoPreviewCache())
        photos->setInteractiveScrub(on);
    if (!was && on && (!m_session->proxyManager() || !hardwareEncoderPreferred()))
        prioritizeVisibleLayerProxies("scrub");
}

bool ProxyController::autoProxyAllowed(int width, int height, std::int64_t gopUs) const
{
    (void)width;
    (void)height;
    if (proxiesEnabled())
        return true;
    return !DebugOptions::longGopAutoProxyDisabled() && gopUs > kLongGopUs;
}

void ProxyController::updatePreviewProxyUse(const CompositionFrame& frame)
{
    proxy::ProxyManager* manager = m_session->proxyManager();
    if (!manager || !manager->isRunning())
        return;
    const bool use = proxiesEnabled() || proxy::hasSourceAbove4K(frame)
        || (proxy::hasLongGopSource(frame) && !DebugOptions::longGopAutoProxyDisabled());
    if (use != manager->useProxiesForPreview())
        manager->setUseProxiesForPreview(use);
}

std::string ProxyController::readyProxyPathFor(const std::string& sourcePath) const
{
    proxy::ProxyManager* manager = m_session->proxyManager();
    if (!manager || !m_session->hasProject())
        return {};
    const std::optional<proxy::ProxyEntry> entry = manager->entryFor(sourcePath);
    if (!entry || entry->status != proxy::ProxyStatus::Ready || entry->proxyRelPath.empty())
        return {};
    return pathToUtf8(utf8ToPath(proxyBaseDir()) / utf8ToPath(entry->proxyRelPath));
}

std::unordered_set<std::string> ProxyController::visibleVideoSourcePaths() const
{
    std::unordered_set<std::string> paths;
    const CompositionFrame frame = m_session->composeFrameAtUs(m_session->effectivePlayheadMs() * 1000);
    for (const CompositionLayer* layer : CompositionLayer::collectVisualLayers(frame)) {
        if (layer->kind == layer_kind::Video && !layer->sourcePath.empty())
            paths.insert(layer->sourcePath);
    }
    return paths;
}

void ProxyController::refreshVisibleProxyReadsForToggle(bool enabled)
{
    if (!m_session->hasProject())
        return;
    const std::unordered_set<std::string> paths = visibleVideoSourcePaths();
    if (paths.empty())
        return;
    int mainOrig = 0;
    int mainProxy = 0;
    int flushed = 0;
    int switched = 0;
    MediaSourceCache* cache = m_session->mediaSourceCache();
    PreviewFrameProvider* provider = m_session->previewFrameProvider();
    PlaybackController* playback = m_session->playbackController();
    for (const std::string& path : paths) {
        if (cache)
            mainOrig += cache->evictCachedPathExact(path, false);
        const std::string proxyPath = readyProxyPathFor(path);
        if (!proxyPath.empty()) {
            if (cache)
                mainProxy += cache->evictCachedPathExact(proxyPath, false);
            if (enabled && playback && playback->switchActivePipelineToReadyProxy(path, proxyPath))
                ++switched;
        }
        if (provider)
            flushed += provider->flushRingCacheForPath(path);
    }
    if (provider)
        provider->markForRefresh();
    emit m_session->playheadMsChanged();
    spdlog::info("[PROXY-SWITCH] toggle enabled={} visiblePaths={} mainOrigEvicted={} mainProxyEvicted={} "
                 "pipOrigEvicted={} pipProxyEvicted={} previewSlotsFlushed={} playbackSwitched={}",
        enabled, paths.size(), mainOrig, mainProxy, 0, 0, flushed, switched);
}

} // namespace kx
