#include "session/TimelineDragController.h"

#include "session/EditorSession.h"

namespace kx {

TimelineDragController::TimelineDragController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

TimelineDragController::~TimelineDragController() = default;

} // namespace kx
