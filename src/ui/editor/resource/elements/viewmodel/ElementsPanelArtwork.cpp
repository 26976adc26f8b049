// Artwork of the Elements tab: background prefetch of auto-fetched kinds, user activation (details,
// then download), mockup composites baked on the panel's own pool, and the details card.
#include "service/ElementsClient.h"
#include "service/elements/FlowFrame.h"
#include "ui/editor/resource/elements/data/MockupBaker.h"
#include "ui/editor/resource/elements/viewmodel/ElementsPanelViewModel.h"
#include "utils/Paths.h"

#include <QFile>
#include <QTimer>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace kx::elements {

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

bool fileExists(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

QString fileUrl(const fs::path& path)
{
    return QUrl::fromLocalFile(toQString(path)).toString();
}

} // namespace

void ElementsPanelViewModel::forEachItemModel(const std::function<void(ElementsItemModel*)>& fn)
{
    fn(m_gridModel);
    for (const auto& row : m_sectionModel->sections())
        if (row.itemModel)
            fn(row.itemModel);
}

void ElementsPanelViewModel::setDownloadingEverywhere(const QString& id, bool value)
{
    forEachItemModel([&](ElementsItemModel* m) { m->setDownloading(str(id), value); });
}

void ElementsPanelViewModel::setDownloadProgressEverywhere(const QString& id, int value)
{
    forEachItemModel([&](ElementsItemModel* m) { m->setDownloadProgress(str(id), value); });
}

void ElementsPanelViewModel::setNeedsDownloadEverywhere(const QString& id, bool value)
{
    forEachItemModel([&](ElementsItemModel* m) { m->setNeedsDownload(str(id), value); });
}

void ElementsPanelViewModel::setThumbnailUrlEverywhere(const QString& id, const QString& url)
{
    forEachItemModel([&](ElementsItemModel* m) { m->setThumbnailUrl(str(id), str(url)); });
}

// ---- Prefetch ----

void ElementsPanelViewModel::ensureThumbnailDownloaded(const QString& itemId)
{
    if (const ElementsMaterial* m = material(itemId))
        enqueueArtworkPrefetch({ *m });
}

void ElementsPanelViewModel::enqueueArtworkPrefetch(const std::vector<ElementsMaterial>& materials)
{
    int adopted = 0;
    int queued = 0;
    int skipped = 0;
    for (const auto& m : materials) {
        if (m.imported || m.download_url.isEmpty())
            continue;
        spdlog::trace("[{}] tile-asks id={} type={} suffix={} seen={}", "enqueueArtworkPrefetch", str(m.unique_id),
            str(m.type), str(m.suffix), m_prefetchSeen.contains(m.unique_id));
        if (m.unique_id.isEmpty() || m_prefetchSeen.contains(m.unique_id))
            continue;
        const QString suffix = m.suffix.toLower();
        if (m.created_at_ms <= 0 && elementsSuffixNeedsCreationTime(m)) {
            m_prefetchSeen.insert(m.unique_id);
            ++skipped;
            continue;
        }
        m_prefetchSeen.insert(m.unique_id);
        const fs::path asset = usableAssetPath(m);
        if (fileExists(asset)) {
            adoptDecryptedAsset(m.unique_id, asset);
            ++adopted;
            spdlog::trace("[{}] tile-adopted id={}", "enqueueArtworkPrefetch", str(m.unique_id));
        } else if (suffix == QLatin1String("svg") || suffix == QLatin1String("flowsvg")
            || suffix == QLatin1String("flowswitch")) {
            m_prefetchQueue.push_back(m.unique_id);
            ++queued;
            spdlog::trace("[{}] tile-queued id={} queueDepth={} inFlight={}", "enqueueArtworkPrefetch",
                str(m.unique_id), m_prefetchQueue.size(), m_prefetchInFlight.size());
        }
    }
    if (materials.size() > 1 && (adopted || queued || skipped)) {
        spdlog::info("elements: artwork prefetch -- {} adopted from disk, {} queued, {} skipped (no created_at_ms), {} "
                     "already in flight",
            adopted, queued, skipped, m_prefetchInFlight.size());
    }
    pumpArtworkPrefetch();
}

void ElementsPanelViewModel::pumpArtworkPrefetch()
{
    for (;;) {
        if (m_prefetchInFlight.size() >= kMaxPrefetchInFlight || m_prefetchQueue.empty()) {
            if (m_prefetchQueue.empty() && m_prefetchInFlight.isEmpty() && m_burstTimer.isValid()) {
                spdlog::info(
                    "elements: artwork fill idle -- {} asset(s) in {}ms", m_burstCompleted, m_burstTimer.elapsed());
                m_burstTimer.invalidate();
                m_burstCompleted = 0;
            }
            return;
        }
        const QString id = m_prefetchQueue.front();
        m_prefetchQueue.pop_front();
        const ElementsMaterial* m = material(id);
        if (!m)
            continue;
        if (!m_burstTimer.isValid()) {
            m_burstTimer.start();
            m_burstCompleted = 0;
        }
        m_prefetchInFlight.insert(id);
        spdlog::trace("[{}] dispatch id={} inFlight={} queueDepth={}", "pumpArtworkPrefetch", str(id),
            m_prefetchInFlight.size(), m_prefetchQueue.size());
        m_client->startDownload(*m, usableAssetPath(*m));
    }
}

void ElementsPanelViewModel::onFileDownloadProgress(const QString& uniqueId, int percent)
{
    setDownloadProgressEverywhere(uniqueId, percent);
}

void ElementsPanelViewModel::onFileDownloadFinished(const QString& uniqueId, bool ok, const QString& error)
{
    const bool wasPrefetch = m_prefetchInFlight.remove(uniqueId);
    const bool wasWaiting = m_pendingActivations.remove(uniqueId);
    const bool userRequested = wasWaiting || !wasPrefetch;
    if (wasPrefetch)
        ++m_burstCompleted;
    setDownloadingEverywhere(uniqueId, false);
    setDownloadProgressEverywhere(uniqueId, -1);
    const ElementsMaterial* m = material(uniqueId);
    if (ok && m) {
        m_retryCounts.remove(uniqueId);
        const fs::path path = usableAssetPath(*m);
        adoptDecryptedAsset(uniqueId, path);
        if (userRequested) {
            if (m_mockupBakes.contains(uniqueId))
                m_activationsAfterBake.insert(uniqueId, toQString(path)); // announced after the composite
            else
                finishActivation(*material(uniqueId), toQString(path));
        }
        pumpArtworkPrefetch();
        return;
    }
    if (userRequested) {
        spdlog::error("elements: download failed for '{}': {}", str(uniqueId), str(error));
        emit elementFailed(uniqueId);
    } else {
        const int n = m_retryCounts.value(uniqueId) + 1;
        m_retryCounts.insert(uniqueId, n);
        if (n > kMaxPrefetchRetries) {
            m_retryCounts.remove(uniqueId);
            spdlog::debug("elements: artwork prefetch failed for '{}': {}", str(uniqueId), str(error));
            m_prefetchSeen.remove(uniqueId);
        } else {
            const int delay = n * m_options.retryBaseMs;
            spdlog::debug("elements: artwork prefetch retry {}/{} for '{}' in {}ms", n, kMaxPrefetchRetries,
                str(uniqueId), n * 1000);
            QTimer::singleShot(delay, this, [this, uniqueId] {
                if (m_prefetchInFlight.contains(uniqueId)
                    || std::find(m_prefetchQueue.begin(), m_prefetchQueue.end(), uniqueId) != m_prefetchQueue.end())
                    return;
                m_prefetchQueue.push_back(uniqueId);
                pumpArtworkPrefetch();
            });
        }
    }
    pumpArtworkPrefetch();
}

void ElementsPanelViewModel::adoptDecryptedAsset(const QString& id, const fs::path& path)
{
    auto it = m_materialsById.find(id);
    if (it != m_materialsById.end())
        it->local_path = toQString(path);
    setNeedsDownloadEverywhere(id, false);
    if (it != m_materialsById.end() && it->suffix == QLatin1String("flowframe")) {
        spdlog::trace("[{}] manifest-on-disk id={} file={}", "adoptDecryptedAsset", str(id), path.string());
        ensureMockupComposite(id);
        return;
    }
    spdlog::trace("[{}] artwork-published id={} file={}", "adoptDecryptedAsset", str(id), path.string());
    setThumbnailUrlEverywhere(id, fileUrl(path));
}

// ---- Mockup composites ----

void ElementsPanelViewModel::ensureMockupComposite(const QString& id)
{
    const ElementsMaterial* m = material(id);
    if (!m)
        return;
    if (m_mockupBakes.contains(id)) {
        m_mockupBakeAgain.insert(id); // a newer input landed while baking
        return;
    }
    const fs::path manifestPath = usableAssetPath(*m);
    QFile file(toQString(manifestPath));
    std::optional<FlowFrameManifest> manifest;
    if (file.open(QIODevice::ReadOnly))
        manifest = parseFlowFrameManifest(file.readAll());
    if (!manifest) {
        spdlog::error("elements: mockup '{}' manifest at {} is unreadable, keeping the CDN preview", str(id),
            manifestPath.string());
        return;
    }
    QHash<QString, QString> images;
    int missing = 0;
    for (const auto& layer : manifest->elements) {
        if (layer.type != 2 || layer.src.isEmpty())
            continue;
        const fs::path embedded = m_cache.embeddedImagePath(layer.uuid, layer.src);
        if (fileExists(embedded)) {
            images.insert(layer.src, toQString(embedded));
            continue;
        }
        const QString key = toQString(embedded);
        if (m_failedEmbeddings.contains(key))
            continue; // baked without it
        ++missing;
        if (!m_mockupJobs.contains(key)) {
            m_mockupJobs.insert(key, id);
            m_client->startAuxDownload(key, layer.src, embedded);
        }
    }
    if (missing > 0) {
        spdlog::trace("[{}] awaiting embeddings id={} missing={}", "ensureMockupComposite", str(id), missing);
        return;
    }
    // The bake takes long for rich frames: it runs on the panel's pool and only the publication
    // comes back to the GUI thread.
    m_mockupBakes.insert(id);
    const fs::path full = m_cache.mockupPath(id);
    const fs::path overlay = m_cache.overlayPath(id);
    const fs::path underlay = m_cache.underlayPath(id);
    // The pool is a member: its destruction waits for the task, and a queued call to a destroyed
    // object is dropped, so `this` stays valid for the task.
    m_bakePool.start([this, id, manifest = std::move(*manifest), images, full, overlay, underlay] {
        bool ok = false;
        const QImage composite = bakeMockup(manifest, &images, kMockupLongEdge, MockupFull);
        if (composite.isNull()) {
            spdlog::error("elements: mockup '{}' composite bake produced nothing", str(id));
        } else if (!composite.save(toQString(full), "PNG")) {
            spdlog::error("elements: cannot write mockup composite {}", full.string());
        } else {
            ok = true;
            const QImage over = bakeMockup(manifest, &images, kMockupLongEdge, MockupOverlay);
            if (!over.isNull() && !over.save(toQString(overlay), "PNG"))
                spdlog::warn("elements: cannot write mockup decoration {}", overlay.string());
            const QImage under = bakeMockup(manifest, &images, kMockupLongEdge, MockupUnderlay);
            if (!under.isNull() && !under.save(toQString(underlay), "PNG"))
                spdlog::warn("elements: cannot write mockup underlay {}", underlay.string());
            spdlog::trace("[{}] composite-published id={} size={}x{} file={}", "ensureMockupComposite", str(id),
                composite.width(), composite.height(), full.string());
        }
        QMetaObject::invokeMethod(
            this, [this, id, ok] { onMockupBaked(id, ok); }, Qt::QueuedConnection);
    });
}

void ElementsPanelViewModel::onMockupBaked(const QString& id, bool ok)
{
    m_mockupBakes.remove(id);
    if (ok)
        setThumbnailUrlEverywhere(id, fileUrl(m_cache.mockupPath(id)));
    if (m_mockupBakeAgain.remove(id)) {
        ensureMockupComposite(id);
        if (m_mockupBakes.contains(id))
            return; // the activation waits for the newer composite
    }
    if (m_activationsAfterBake.contains(id)) {
        const QString path = m_activationsAfterBake.take(id);
        if (const ElementsMaterial* m = material(id))
            finishActivation(*m, path);
    }
}

void ElementsPanelViewModel::onAuxDownloadFinished(const QString& jobKey, bool ok, const QString& error)
{
    auto it = m_mockupJobs.find(jobKey);
    if (it == m_mockupJobs.end())
        return;
    const QString id = *it;
    m_mockupJobs.erase(it);
    if (!ok) {
        spdlog::warn("elements: mockup embedding for '{}' failed: {}", str(id), str(error));
        m_failedEmbeddings.insert(jobKey);
    }
    ensureMockupComposite(id);
    m_failedEmbeddings.remove(jobKey); // a later activation may try the address again
}

// ---- Activation ----

void ElementsPanelViewModel::activateItem(const QString& itemId)
{
    const ElementsMaterial* m = material(itemId);
    if (!m) {
        spdlog::warn("elements: activate requested for unknown item '{}'", str(itemId));
        return;
    }
    if (m->imported) {
        finishActivation(*m, m->local_path);
        return;
    }
    const fs::path path = usableAssetPath(*m);
    if (fileExists(path)) {
        finishActivation(*m, toQString(path));
        return;
    }
    setDownloadingEverywhere(itemId, true);
    setDownloadProgressEverywhere(itemId, 0);
    if (m_prefetchInFlight.contains(itemId)) {
        m_pendingActivations.insert(itemId);
        return;
    }
    m_client->fetchMaterialDetail(this, itemId, [this, itemId, path](std::optional<ElementsMaterial> detail, bool ok) {
        if (ok && detail && !detail->download_url.isEmpty()) {
            m_materialsById.insert(itemId, *detail);
            m_client->startDownload(*detail, path);
            return;
        }
        setDownloadingEverywhere(itemId, false);
        spdlog::error("elements: no usable download url for '{}'", str(itemId));
        emit elementFailed(itemId);
    });
}

void ElementsPanelViewModel::finishActivation(const ElementsMaterial& material, const QString& filePath)
{
    const ElementsMaterial copy = material; // the reference may point into materialsById
    m_usageStore.recordUse(copy, nowMs());
    m_materialsById.insert(copy.unique_id, copy);
    if (!copy.imported)
        m_client->reportApply(copy.unique_id);
    refreshUsageSurfaces();
    spdlog::info("elements: element '{}' ready at {}", str(copy.unique_id), str(filePath));
    emit elementReady(copy.unique_id, filePath);
}

// ---- Details ----

QVariantMap ElementsPanelViewModel::elementDetails(const QString& itemId) const
{
    const ElementsMaterial* m = material(itemId);
    if (!m)
        return {};
    QVariantMap map;
    map.insert(QStringLiteral("name"), m->name.isEmpty() ? m->unique_id : m->name);
    map.insert(QStringLiteral("author"), m->author);
    map.insert(QStringLiteral("tags"), m->tags);
    map.insert(QStringLiteral("favorited"), m_usageStore.isFavorite(itemId));
    return map;
}

void ElementsPanelViewModel::requestElementDetail(const QString& itemId)
{
    const ElementsMaterial* m = material(itemId);
    if (!m)
        return;
    if (m->imported || !m->tags.isEmpty()) {
        emit elementDetailFetched(itemId, elementDetails(itemId));
        return;
    }
    m_client->fetchMaterialDetail(this, itemId, [this, itemId](std::optional<ElementsMaterial> detail, bool ok) {
        if (ok && detail)
            m_materialsById.insert(itemId, *detail);
        emit elementDetailFetched(itemId, elementDetails(itemId));
    });
}

} // namespace kx::elements
