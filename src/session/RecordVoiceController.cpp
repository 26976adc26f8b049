#include "session/RecordVoiceController.h"

#include "session/EditorSession.h"

namespace kx {

RecordVoiceController::RecordVoiceController(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

RecordVoiceController::~RecordVoiceController() = default;

} // namespace kx
