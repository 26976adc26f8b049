// Whether a video cutout may start for a slice, and the cancellation of a slice's cutout.
// No matte runtime runs in this build: no matte job is ever in flight, so cancelling only takes
// the slice's cutout setting back.

#include "session/EffectsController.h"

#include "project/model/MediaInfo.h"
#include "project/model/VideoSlice.h"
#include "session/EditorSession.h"

#include <spdlog/spdlog.h>

namespace kx {

bool EffectsController::canCutoutVideo(const QString& uuidQ) const
{
    if (!m_session->hasProject() || uuidQ.isEmpty())
        return false;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    return slice && slice->mediaType() == media_type::Video && !isSliceLocked(*slice);
}

void EffectsController::cancelCutoutJob(const QString& uuidQ)
{
    spdlog::debug("cancelCutoutJob: no matte job runs for '{}' (matte runtime unavailable)", uuidQ.toStdString());
    if (!m_session->hasProject())
        return;
    const VideoSlice* slice = m_session->findSlice(uuidQ.toStdString());
    if (slice && slice->hasCutout())
        setSliceCutoutEnabled(uuidQ, false);
}

} // namespace kx
