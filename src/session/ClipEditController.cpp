#include "session/ClipEditController.h"

#include "session/EditorSession.h"

namespace kx {

ClipEditController::ClipEditController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

ClipEditController::~ClipEditController() = default;

} // namespace kx
