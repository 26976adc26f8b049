#include "session/PinManager.h"

#include "session/EditorSession.h"

namespace kx {

PinManager::PinManager(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

PinManager::~PinManager() = default;

} // namespace kx
