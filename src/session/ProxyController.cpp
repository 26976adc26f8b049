#include "session/ProxyController.h"

#include "session/EditorSession.h"

namespace kx {

ProxyController::ProxyController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

ProxyController::~ProxyController() = default;

} // namespace kx
