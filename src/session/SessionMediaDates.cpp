// The creation date of the media under a timeline time, for date and time text presets.
#include "session/EditorSession.h"

namespace kx {

qint64 EditorSession::mediaCreationDateMsAt(qint64 timeUs) const
{
    if (!hasProject())
        return 0;
    for (const VideoSlice& s : mainTrackSlices()) {
        const std::int64_t duration = s.durationUsWithSpeed > 0 ? s.durationUsWithSpeed : s.displayDurationUs;
        if (timeUs >= s.startTimeUs && timeUs < s.startTimeUs + duration)
            return s.mediaInfo.creationDateMs;
    }
    return 0;
}

} // namespace kx
