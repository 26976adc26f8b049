#pragma once

// Moving a main-track slice onto an overlay lane when an edit makes it too long for its place.

#include <functional>
#include <string>

namespace kx {

class EditorSession;

// The clip editor's main-to-overlay conversion (ClipEditController::convertSliceToPipImpl) for
// callers that hold only the session: the slice moves onto an overlay track with its picture kept
// in place, then afterConvert runs; both are one undo step ("Convert to PiP"), inside the
// session's open macro when there is one. False, with nothing changed, when the conversion is
// refused or afterConvert fails.
bool convertSliceToPipImpl(
    EditorSession& session, const std::string& uuid, bool keepUuid, const std::function<bool()>& afterConvert);

} // namespace kx
