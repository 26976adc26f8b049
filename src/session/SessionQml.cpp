// Registration of the session as the QML singleton "EditorSession" of the module "KX".

#include "session/EditorSession.h"

#include <QQmlEngine>

namespace kx {

void EditorSession::registerQmlSingleton(EditorSession* session)
{
    if (!session)
        return;
    // The session outlives every QML engine; QML must never take ownership of it.
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    qmlRegisterSingletonInstance("KX", 1, 0, "EditorSession", session);
}

} // namespace kx
