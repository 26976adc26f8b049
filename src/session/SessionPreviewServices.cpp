// The session's preview services: the unsupported-graphics notice and the one-time report flags of
// the preferences.
#include "session/EditorSession.h"

#include "app/config/AppPreferences.h"

#include <QVariant>

#include <spdlog/spdlog.h>

namespace kx {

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
