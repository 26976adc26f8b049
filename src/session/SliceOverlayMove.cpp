#include "session/SliceOverlayMove.h"

#include "session/ClipEditController.h"
#include "session/EditorSession.h"

namespace kx {

bool convertSliceToPipImpl(
    EditorSession& session, const std::string& uuid, bool keepUuid, const std::function<bool()>& afterConvert)
{
    ClipEditController* edit = session.clipEditController();
    return edit && edit->convertSliceToPipImpl(uuid, keepUuid, afterConvert);
}

} // namespace kx
