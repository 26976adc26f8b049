// The session's preview services: the frame provider that decodes the preview's video layers,
// the unsupported-graphics notice and the one-time report flags of the preferences.
#include "session/EditorSession.h"

#include "app/config/AppPreferences.h"
#include "core/cache/MediaSourceCache.h"
#include "core/preview/PreviewFrameProvider.h"

#include <QVariant>

#include <spdlog/spdlog.h>

namespace kx {

namespace {

// Frame interval the provider's routing compares decode times with.
constexpr std::int32_t kPreviewRoutingFps = 30;

} // namespace

PreviewFrameProvider* EditorSession::previewFrameProvider()
{
    std::lock_guard lock(m_previewServicesMutex);
    if (!m_previewFrameProvider && m_mediaSourceCache) {
        m_previewFrameProvider
            = std::make_shared<PreviewFrameProvider>(m_mediaSourceCache.get(), nullptr, 0, 0, kPreviewRoutingFps);
        spdlog::info("EditorSession: preview frame provider started");
    }
    return m_previewFrameProvider.get();
}

void EditorSession::shutdownPreviewServices()
{
    std::shared_ptr<PreviewFrameProvider> provider;
    {
        std::lock_guard lock(m_previewServicesMutex);
        provider = std::move(m_previewFrameProvider);
    }
    if (provider)
        provider->shutdown();
}

void EditorSession::setGpuUnsupportedNotice(bool on)
{
    if (on == m_gpuUnsupportedNotice)
        return;
    m_gpuUnsupportedNotice = on;
    emit gpuUnsupportedNoticeChanged();
}

bool EditorSession::markPreferenceOnce(const char* name)
{
    QObject* prefs = m_preferences;
    if (!prefs || !name)
        return false;
    const QVariant v = prefs->property(name);
    if (!v.isValid() || v.toBool())
        return false;
    return prefs->setProperty(name, true);
}

} // namespace kx
