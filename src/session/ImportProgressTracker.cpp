#include "session/ImportProgressTracker.h"

#include "app/config/AppPreferences.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"
#include "utils/DebugSwitches.h"

#include <spdlog/spdlog.h>

namespace kx {

ImportProgressTracker::ImportProgressTracker(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

ImportProgressTracker::~ImportProgressTracker() = default;

void ImportProgressTracker::clearSets()
{
    m_inProgressItems.clear();
    m_importedItems.clear();
    m_thumbnailReadyItems.clear();
    m_failedItems.clear();
}

void ImportProgressTracker::beginBatch(int count)
{
    if (!m_active) {
        m_includeThumbnails = debug::switches().importProgressIncludesThumbnails.get();
        m_includeProxy = debug::switches().importProgressIncludesProxy.get();
        bool backup = true;
        if (QObject* prefs = m_session ? static_cast<QObject*>(m_session->preferences()) : nullptr) {
            const QVariant v = prefs->property("backupUsedMaterials");
            backup = !v.isValid() || v.toBool();
        }
        m_importWeight = backup ? 0.3 : 0.05;
        m_thumbnailWeight = backup ? 0.7 : 0.95;
        if (ImportController* importer = m_session ? m_session->importController() : nullptr)
            importer->renewCancelToken();
        m_active = true;
        m_doneCount = 0;
        m_failedCount = 0;
        m_totalCount = 0;
        m_cancelling = false;
        clearSets();
    }
    m_totalCount += count;
    spdlog::info("ImportProgressTracker::beginBatch: totalCount={} includeThumbnails={} includeProxy={}", m_totalCount,
        m_includeThumbnails, m_includeProxy);
    emit changed();
}

bool ImportProgressTracker::isItemComplete(const QString& key) const
{
    return m_importedItems.contains(key) && (!m_includeThumbnails || m_thumbnailReadyItems.contains(key));
}

void ImportProgressTracker::markItemImported(const QString& key)
{
    if (!m_active)
        return;
    const bool already = m_importedItems.contains(key);
    m_inProgressItems.insert(key);
    m_importedItems.insert(key);
    if (!already && isItemComplete(key)) {
        m_inProgressItems.remove(key);
        ++m_doneCount;
    }
    checkBatchFinished();
}

void ImportProgressTracker::markItemFailed(const QString& key)
{
    if (!m_active)
        return;
    if (!m_importedItems.contains(key) && !m_failedItems.contains(key)) {
        m_failedItems.insert(key);
        m_inProgressItems.remove(key);
        ++m_failedCount;
    }
    checkBatchFinished();
}

void ImportProgressTracker::markThumbnailReady(const QString& sliceUuid)
{
    m_thumbnailReadyItems.insert(sliceUuid);
    if (m_active && m_includeThumbnails && m_inProgressItems.contains(sliceUuid) && isItemComplete(sliceUuid)) {
        m_inProgressItems.remove(sliceUuid);
        ++m_doneCount;
        checkBatchFinished();
    }
}

void ImportProgressTracker::checkBatchFinished()
{
    const bool itemsDone = m_totalCount > 0 && m_doneCount + m_failedCount >= m_totalCount;
    const bool proxiesDone = !m_includeProxy || m_proxy.total == 0 || m_proxy.ready + m_proxy.failed >= m_proxy.total;
    if (itemsDone && proxiesDone)
        m_active = false;
    emit changed();
}

double ImportProgressTracker::fraction() const
{
    if (m_totalCount == 0)
        return 0.0;
    if (!m_includeThumbnails && !m_includeProxy)
        return static_cast<double>(m_doneCount) / m_totalCount;
    const double perItem = m_importWeight + m_thumbnailWeight;
    double partial = 0.0;
    for (const QString& key : m_inProgressItems) {
        if (m_importedItems.contains(key))
            partial += m_importWeight;
        if (m_thumbnailReadyItems.contains(key))
            partial += m_thumbnailWeight;
    }
    const double items = (partial + (m_doneCount + m_failedCount) * perItem) / (m_totalCount * perItem);
    if (!m_includeProxy)
        return items;
    const double proxies
        = m_proxy.total == 0 ? 0.0 : (m_proxy.inflightPercent / 100.0 + m_proxy.ready + m_proxy.failed) / m_proxy.total;
    return items * 0.6 + proxies * 0.4;
}

void ImportProgressTracker::cancel()
{
    if (!m_active)
        return;
    spdlog::info("ImportProgressTracker::cancel: totalCount={} doneCount={} failedCount={}", m_totalCount, m_doneCount,
        m_failedCount);
    if (ImportController* importer = m_session ? m_session->importController() : nullptr)
        importer->cancelCurrentBatch();
    m_active = false;
    clearSets();
    emit changed();
}

void ImportProgressTracker::abandonBatch()
{
    if (!m_active)
        return;
    m_active = false;
    clearSets();
    emit changed();
}

void ImportProgressTracker::onProxyStatusChanged(ProxyCounts counts)
{
    m_proxy = counts;
    if (m_active && m_includeProxy)
        checkBatchFinished();
}

} // namespace kx
