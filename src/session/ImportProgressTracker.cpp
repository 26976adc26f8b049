#include "session/ImportProgressTracker.h"

#include "session/EditorSession.h"

namespace kx {

ImportProgressTracker::ImportProgressTracker(EditorSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

ImportProgressTracker::~ImportProgressTracker() = default;

} // namespace kx
