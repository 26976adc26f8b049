#include "session/ImportController.h"

#include "session/EditorSession.h"

namespace kx {

ImportController::ImportController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

ImportController::~ImportController() = default;

} // namespace kx
