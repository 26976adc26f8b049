#include "session/EffectsController.h"

#include "session/EditorSession.h"

namespace kx {

EffectsController::EffectsController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

EffectsController::~EffectsController() = default;

} // namespace kx
