// The proxy switch of the preview and the proxy index counts that the status banner reads.

#include "session/EditorSession.h"

#include "app/config/AppPreferences.h"
#include "proxy/ProxyManager.h"
#include "session/ProxyController.h"

#include <QVariant>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The preferences are read and written through their properties (they live in a higher layer).
QObject* preferencesObject(AppPreferences* preferences)
{
    return preferences;
}

proxy::ProxyManagerStatus statusOf(const proxy::ProxyManager* manager)
{
    return manager ? manager->statusSnapshot() : proxy::ProxyManagerStatus {};
}

} // namespace

bool EditorSession::useProxiesEnabled() const
{
    if (const QObject* prefs = preferencesObject(m_preferences))
        return prefs->property("proxiesEnabled").toBool();
    return m_proxyManager && m_proxyManager->useProxiesForPreview();
}

void EditorSession::setUseProxiesEnabled(bool enabled)
{
    if (QObject* prefs = preferencesObject(m_preferences)) {
        if (prefs->property("proxiesEnabled").toBool() == enabled)
            return;
        spdlog::info("EditorSession::setUseProxiesEnabled: {}", enabled);
        // The preference's change signal switches the manager and the visible reads and
        // announces the new value (the session's reactions).
        prefs->setProperty("proxiesEnabled", enabled);
        return;
    }
    if (!m_proxyManager || m_proxyManager->useProxiesForPreview() == enabled)
        return;
    m_proxyManager->setUseProxiesForPreview(enabled);
    if (m_proxy)
        m_proxy->refreshVisibleProxyReadsForToggle(enabled);
    emit useProxiesEnabledChanged();
}

int EditorSession::proxyTotalCount() const
{
    return statusOf(m_proxyManager.get()).totalCount;
}

int EditorSession::proxyReadyCount() const
{
    return statusOf(m_proxyManager.get()).readyCount;
}

int EditorSession::proxyQueuedCount() const
{
    return statusOf(m_proxyManager.get()).queuedCount;
}

int EditorSession::proxyFailedCount() const
{
    return statusOf(m_proxyManager.get()).failedCount;
}

bool EditorSession::proxyInflight() const
{
    return statusOf(m_proxyManager.get()).busy;
}

QString EditorSession::proxyInflightHash() const
{
    return QString::fromStdString(statusOf(m_proxyManager.get()).currentHash);
}

int EditorSession::proxyPercent(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return 0;
    const double percent = std::round(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

int EditorSession::proxyInflightPercent() const
{
    const proxy::ProxyManagerStatus status = statusOf(m_proxyManager.get());
    if (!status.busy)
        return 0;
    return proxyPercent(status.currentProgress.positionUs, status.currentProgress.durationUs);
}

} // namespace kx
