#include "session/KeyframeController.h"

#include "session/EditorSession.h"

namespace kx {

KeyframeController::KeyframeController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

KeyframeController::~KeyframeController() = default;

} // namespace kx
