#pragma once

// Moving a main-track slice onto an overlay lane when an edit makes it too long for its place.

#include <functional>
#include <string>

namespace kx {

class EditorSession;

// Moves the main-track slice onto a new overlay track at the same time (a gap of its length keeps
// the main track's layout), then runs afterConvert; both are one undo step ("Convert to PiP"),
// inside the session's open macro when there is one. keepUuid false gives the moved slice a new
// uuid. False, with nothing changed, when the slice is not on the main track, the move fails or
// afterConvert fails.
bool convertSliceToPipImpl(
    EditorSession& session, const std::string& uuid, bool keepUuid, const std::function<bool()>& afterConvert);

} // namespace kx
